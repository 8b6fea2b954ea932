#pragma once

// The process's first steps, before anything loads a DLL or opens a folder.

namespace win {

// DLLs load from the system directory only, whoever asks for them, and the
// current directory becomes the system directory, so that it neither serves
// DLLs nor holds a folder that the program removes.
void RestrictLoadingAndEnterSystemDirectory();

}  // namespace win
