// The entry point: everything it does lives in the library, where the tests can reach it.
#include "veltdup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR args, int) {
    return app_main(instance, args);
}
