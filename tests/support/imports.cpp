// Seams in the test program's import table.
#include "support/imports.h"

#include <vector>

namespace {

// A slot of the import table with the target it held before it was first patched.
struct PatchedSlot {
    ULONG_PTR *slot;
    ULONG_PTR original;
};
std::vector<PatchedSlot> s_patched; // each slot once, with the target it had before the first patch

// The slot's page is made writable for the one store and then given back its old protection.
void write_slot(ULONG_PTR *slot, ULONG_PTR target) {
    DWORD old_protect;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old_protect);
    *slot = target;
    VirtualProtect(slot, sizeof(*slot), old_protect, &old_protect);
}

// Keeps the table of patched slots to those that differ from their original.
void note_patch(ULONG_PTR *slot, ULONG_PTR before, ULONG_PTR after) {
    // A slot that is already recorded keeps its first original: A→B records A, B→C keeps A, and
    // C→A erases the record because the slot is back to its original.
    for (size_t i = 0; i < s_patched.size(); ++i)
        if (s_patched[i].slot == slot) {
            if (s_patched[i].original == after)
                s_patched.erase(s_patched.begin() + i);
            return;
        }
    // A patch that writes the value already there records nothing.
    if (before != after)
        s_patched.push_back({slot, before});
}

} // namespace

void *patch_import(const char *dll, const char *function, void *replacement) {
    BYTE *base = (BYTE *)GetModuleHandleA(NULL);
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    void *previous = NULL;
    // A linker may give one DLL more than one descriptor: every slot of the function is patched.
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; ++d) {
        // A descriptor without OriginalFirstThunk has no name table, so its slots cannot be
        // matched by name and are skipped.
        if (lstrcmpiA((const char *)(base + d->Name), dll) != 0 || !d->OriginalFirstThunk)
            continue;
        // The name table and the slot table run side by side: entry i of names describes slot i.
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare with `function`.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            IMAGE_IMPORT_BY_NAME *name = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (lstrcmpA((const char *)name->Name, function) != 0)
                continue;
            ULONG_PTR *slot = (ULONG_PTR *)&slots->u1.Function;
            ULONG_PTR before = *slot;
            // The first matching slot gives the previous target that is returned; later slots are
            // patched too but do not change it.
            if (!previous)
                previous = (void *)before;
            write_slot(slot, (ULONG_PTR)replacement);
            note_patch(slot, before, (ULONG_PTR)replacement);
        }
    }
    return previous;
}

// Every recorded slot gets its original target back, and the records are dropped so that later
// patches start afresh.
void restore_imports() {
    for (const PatchedSlot &p : s_patched)
        write_slot(p.slot, p.original);
    s_patched.clear();
}

bool HeldKeys::down_[256];

// down_ is static and shared by every instance, so it is cleared on construction and destruction
// to keep held keys from carrying over between tests.
HeldKeys::HeldKeys() : patch_("user32.dll", "GetAsyncKeyState", key_state) {
    for (bool &key : down_)
        key = false;
}

HeldKeys::~HeldKeys() {
    for (bool &key : down_)
        key = false;
}

SHORT WINAPI HeldKeys::key_state(int vk) {
    // Masking with 0xFF keeps any vk inside the array; 0x8000 is the high bit, which
    // GetAsyncKeyState sets for a key that is down.
    return down_[vk & 0xFF] ? (SHORT)0x8000 : 0;
}
