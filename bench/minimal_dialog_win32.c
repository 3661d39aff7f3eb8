// The yardstick of the window benchmark under Wine: the least a Win32 program does to show a dialog
// like the client's (its size, caption and font; a line of text, a progress bar, a check box and two
// buttons), built as the client is (console program, linked statically). The template is made in
// memory, so the program is this one file.
#include <windows.h>
#include <commctrl.h>

enum { kTemplateWords = 512 };

// A dialog template in the classic layout: the header, then each item aligned to four bytes.
typedef struct {
  _Alignas(DWORD) WORD words[kTemplateWords];
  unsigned used;
} Template;

static void Word(Template* t, WORD word) { t->words[t->used++] = word; }

static void Dword(Template* t, DWORD value) {
  Word(t, LOWORD(value));
  Word(t, HIWORD(value));
}

static void Text(Template* t, const wchar_t* text) {
  do Word(t, (WORD)*text);
  while (*text++);
}

static void Box(Template* t, short x, short y, short cx, short cy) {
  Word(t, (WORD)x);
  Word(t, (WORD)y);
  Word(t, (WORD)cx);
  Word(t, (WORD)cy);
}

static void Item(Template* t, WORD id, const wchar_t* windowClass, const wchar_t* text, DWORD style, short x,
                 short y, short cx, short cy) {
  if (t->used % 2) Word(t, 0);
  Dword(t, style | WS_CHILD | WS_VISIBLE);
  Dword(t, 0);
  Box(t, x, y, cx, cy);
  Word(t, id);
  Text(t, windowClass);
  Text(t, text);
  Word(t, 0);  // no creation data
}

static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageW(dialog, 1002, PBM_SETPOS, 40, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

int main(void) {
  const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  static Template t;
  Dword(&t, DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  Dword(&t, 0);
  Word(&t, 5);  // items
  Box(&t, 0, 0, 360, 184);
  Word(&t, 0);  // no menu
  Word(&t, 0);  // the dialog class
  Text(&t, L"Tessik Freshen");
  Word(&t, 8);
  Text(&t, L"MS Shell Dlg");
  Item(&t, 1004, L"Static", L"A newer version is available.", SS_LEFT, 10, 55, 346, 25);
  Item(&t, 1002, L"msctls_progress32", L"", PBS_SMOOTH | WS_BORDER, 10, 82, 346, 14);
  Item(&t, 1006, L"Button", L"Do not check again", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 168, 175, 12);
  Item(&t, IDOK, L"Button", L"Install", BS_DEFPUSHBUTTON | WS_TABSTOP, 255, 166, 48, 14);
  Item(&t, IDCANCEL, L"Button", L"Close", BS_PUSHBUTTON | WS_TABSTOP, 308, 166, 48, 14);

  return DialogBoxIndirectParamW(GetModuleHandleW(NULL), (LPCDLGTEMPLATEW)t.words, NULL, Proc, 0) == -1;
}
