#pragma once
// The folders that the Windows shell names ("Shell Folders" of the registry),
// mapped onto the XDG base and user directories of this platform.
//
//   kind  Windows name (user / all users)      here (user)                         all users
//   1     Desktop / Common Desktop             XDG_DESKTOP_DIR   (~/Desktop)       -
//   2     Personal / Common Documents          XDG_DOCUMENTS_DIR (~/Documents)     -
//   3     My Pictures / CommonPictures         XDG_PICTURES_DIR  (~/Pictures)      -
//   4     Start Menu / Common Start Menu       $XDG_DATA_HOME/applications         -
//   5     SendTo                               -                                   -
//   6     Recent                               -                                   -
//   7     Favorites / Common Favorites         -                                   -
//   8     AppData / Common AppData             $XDG_DATA_HOME (~/.local/share)     first of $XDG_DATA_DIRS
//                                                                                  (/usr/local/share)
//   9     Local AppData                        $XDG_STATE_HOME (~/.local/state)    -
//   10    Programs / Common Programs           $XDG_DATA_HOME/applications         -
//
// "-" has no counterpart here and gives an empty text. The user directories
// come from $XDG_CONFIG_HOME/user-dirs.dirs when it names them.
//
// The registry stand-in answers the values of the key
// Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders (under the
// current user and the local machine) from this table unless the registry file
// holds the value itself.
#include <string>

namespace platform {

// The folder of a shell-folder kind (0..10), without a trailing delimiter;
// empty for a kind without counterpart.
std::string SpecialFolder(int kind, bool allUsers);

// The Windows value name of a kind under the user's or all users' key; empty
// when the kind has none.
const char* ShellFolderValueName(int kind, bool allUsers);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
std::string ConfigFolder();

} // namespace platform
