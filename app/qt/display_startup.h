#pragma once

namespace app {

// The window system starts inside the application object's constructor. Where it finds no
// display, Qt would print a page and abort; between these two calls the program instead says so
// in one line on stderr that begins with program's file name (argv[0]) and exits with status 1.
// Any other fatal failure there shows Qt's own messages as they are and exits with status 1.
// Qt's messages are held back meanwhile and passed on unchanged by EndDisplayStartup.
void BeginDisplayStartup(const char* program);
void EndDisplayStartup();

}  // namespace app
