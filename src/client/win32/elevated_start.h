// The shell call through which the process start asks for administrator rights ("runas"). A test puts
// a shell of its own in its place, since Wine starts every "runas" program without asking.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace freshen::platform {

using ShellExecuteCall = BOOL(WINAPI*)(SHELLEXECUTEINFOW* info);

// Makes the elevated start call `call` (ShellExecuteExW when null); returns the call it replaces.
ShellExecuteCall ReplaceShellExecute(ShellExecuteCall call);

}  // namespace freshen::platform
