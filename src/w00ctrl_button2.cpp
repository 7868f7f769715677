// The help button of the run group: explains the duplicate check, then the directory tidy.
#include "veltdup.h"

// On SYS_INIT the init function takes a fresh control id and registers two handlers. The SYS_AFTER
// handler creates the button inside the third group box under that id. The WM_COMMAND handler
// matches the id and shows the two help texts one after the other. s_id is the only shared state,
// so init must run before either handler fires.
static const char s_tag[] = "src\\w00ctrl_button2";
static int s_id;

static const char s_dupcheck_help_text[] =
    "　ディレクトリ以下の重複ファイルのチェックを行えます。\n"
    "■　「重複チェック開始」設定　■\n"
    "　サブディレクトリーも再帰的に検索します\n"
    "　拡張子.exe .dllのファイルがある場合は問い合わせします。（システム破壊防止のため）\n"
    "　CRCが設定されていないファイルにはCRCの計算～ファイル名の変更をします。\n"
    "　CRCが設定されているファイルはCRCの計算を行いません。\n"
    "　CRCが同一のファイルを、完全比較し一致した場合重複ファイルとします。\n"
    "　フルパス名の大きい方の重複ファイルには.@duplicate@を付加します\n"
    "　変更後のファイル名が存在する場合a-zをつけます。(b002追加)\n"
    "■　仕様　■\n"
    "CRCが設定されているとは\n"
    "一番右の'['～']'か'{'～'}'で閉じられていて中身は\n"
    "0-9,A-F,a-fが８個並んでいるものを認識します\n"
    "×　aaaa-12345678.txt\t\t([]で囲われてないため)\n"
    "×　aaaa[abcdef].txt\t\t\t(8文字でないため)\n"
    "×　aaaa[crc00000000].txt\t\t(8文字でないため)\n"
    "○　aaaa[12345678][abcd0000].txt\t(abcd0000がcrcとして認識)\n"
    "○　aaaa[12345678][wwwwwwww].txt\t(12345678がcrcとして認識)\n"
    "■　使い方実例　■\n"
    "　─jpg\n"
    "　　├─0master\n"
    "　　└─1tuika\n"
    "のようなディレクトリ構成にした場合 0masterディレクトリと1tuikaディレクトリ\n"
    "両方に同じファイルがあったときは、1tuikaディレクトリのファイルに.@duplicate@\n"
    "が付加されます。\n"
    "(0masterと1tuikaでは0masterのほうが小さいため。)\n";

static const char s_tidy_help_text[] = "■　「DIR整理」設定　■(b002追加)\n"
                                       "　サブディレクトリーも再帰的に検索します。\n"
                                       "　空のディレクトリを削除します。\n"
                                       "　ディレクトリがひとつしかないディレクトリは詰めます。\n"
                                       "　これを再帰的に行います。\n"
                                       "■　使い方実例　■\n"
                                       "　　C:\\test\\あああ\\\n"
                                       "　　C:\\test\\あああ\\いいい\\\n"
                                       "　　C:\\test\\あああ\\いいい\\いいいの下のファイルです.txt\n"
                                       "　　C:\\test\\あああ\\ううう\\\n"
                                       "　　C:\\test\\ファイルです.txt\n"
                                       "　　　　↓\n"
                                       "　　C:\\test\\あああ\\\n"
                                       "　　C:\\test\\あああ\\いいいの下のファイルです.txt\n"
                                       "　　C:\\test\\ファイルです.txt\n";

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // A button that cannot be made leaves a gap in the window, nothing worse: the result is not tested.
    w00ctrl_button2_hwnd = create_control(0, "BUTTON", "解説", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120, 64,
                                          62, 20, w00ctrl_groupbox3_hwnd, s_id, wp);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// Both boxes are modal: the dispatch re-enters through their message loops.
static int on_command(HWND, UINT, WPARAM wp, LPARAM) {
    // Only the low word of wParam carries the control id; the high word is the notification code.
    // So a command from any other control falls through here with 0.
    if (LOWORD(wp) != s_id)
        return 0;
    message_box(w00ctrl_groupbox3_hwnd, s_dupcheck_help_text, "■■■「重複チェック」解説■■■", MB_OK);
    // This box opens only after the first one returns, so the user reads the two texts in turn.
    // Only this second box carries MB_TOPMOST.
    message_box(w00ctrl_groupbox3_hwnd, s_tidy_help_text, "■■■「DIR整理」解説■■■", MB_OK | MB_TOPMOST);
    // Returning 0 leaves the click unclaimed, unlike the cancel button's handler, so the dispatch
    // goes on to any later handler.
    return 0;
}

int w00ctrl_button2_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    // The id is taken here at SYS_INIT, before SYS_AFTER creates the button with it and before any
    // WM_COMMAND can be compared against it.
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
