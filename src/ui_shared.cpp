// What several window modules share: the directory field read for a run, or the box that says why not.
#include "veltdup.h"

#include "sysname.h"

static const char s_empty_field_text[] = "フルパスでのディレクトリーの指定をしてください\n"
                                         "\n"
                                         "例： d:\\files\\jpg";

static const char s_too_long_text[] = "ディレクトリーのパスが長すぎます\n"
                                      "\n"
                                      "指定できるのは259バイト（全角文字は2バイト）までです\n";

static const char s_not_cp932_text[] = "ディレクトリーのパスに、このプログラムでは扱えない文字があります\n"
                                       "\n"
                                       "%s\n"
                                       "\n"
                                       "（扱えない文字を?で示しています）\n";

// A text cut to what a run reads could name a sibling (...\photos_old cut to ...\photos), and a best fit
// another folder altogether (café → cafe): the run would then change a tree nobody chose. So the field is
// read as the control holds it, whole, and a text that cannot be used whole is refused here.
int read_directory_or_ask(char (&directory)[260]) {
    char text[1024];
    int held = name_from_field(w00ctrl_edit401_hwnd, directory);
    if (held == NAME_HELD && directory[0] != 0)
        return 0;
    ZeroMemory(text, sizeof(text));
    if (held == NAME_HELD) {
        copy_text(text, s_empty_field_text);
    } else if (held == NAME_TOO_LONG) {
        copy_text(text, s_too_long_text);
    } else {
        char shown[520];
        field_for_log(w00ctrl_edit401_hwnd, shown);
        format_text(text, s_not_cp932_text, shown);
    }
    if (held != NAME_HELD)
        TraceLog.log("uniq_dir: %s",
                     held == NAME_TOO_LONG ? "長すぎるため実行しません" : "CP932で表せないため実行しません");
    // Modal: the dispatch re-enters through the box's message loop.
    MessageBoxA(w00ctrl_groupbox3_hwnd, text, "情報", MB_OK | MB_TOPMOST);
    return 1;
}
