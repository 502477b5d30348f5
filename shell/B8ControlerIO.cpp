/*
 * Finds and lists the program's files in kind folders under the user and application folders, and
 * reads the settings that go with them. Lookups go through the application controller's LocateFile
 * or join a folder path directly, and both folder getters end their result with a delimiter that
 * the joins rely on. The list in SearchFolders is filled from up to four text files and written
 * back from memory. Proxy and update login values come from the registry through the same
 * controller, which the methods use without testing for null, so it has to be available before
 * they are called.
 */
#include "shell/B8ControlerIO.h"

#include "shell/settings/B8SecretStore.h"

#include <cstdlib>

#include "foundation/files/QFileUtils.h"
#include "foundation/files/QFileZip.h"
#include "foundation/files/QRegistry.h"
#include "foundation/app/QAppControl.h"
#include "platform/core/Files.h"
#include "platform/gui/FileDialog.h"

const char* const cB8UpdateUserValue = "Update Server User";
const char* const cB8UpdatePasswordValue = "Update Server Password";
const char* const cB8UpdateUserDefault = "remote";
const char* const cB8UpdatePasswordDefault = "kerbalqx";

namespace {

const char* const kSearchPathsFile = "BrakonSearchPaths.txt";
const char* const kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\";

TQAppControl* App() { return TQAppControl::Instance(); }

// A proxy port as the system stores it: a number from 0 to 65535.
bool ParsePort(const std::string& text, int32_t& port) {
    // The limit of five characters keeps strtol far from overflow, and the digit test refuses
    // signs and inner blanks. "70000" passes both and fails only the range test; " 3128 " gives
    // 3128. On failure port keeps its old value.
    const std::string t = TrimBlanks(text);
    if (t.empty() || t.size() > 5) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(t.c_str(), nullptr, 10);
    if (v > 65535) return false;
    port = static_cast<int32_t>(v);
    return true;
}

} // namespace

TB8ControlerIO::TB8ControlerIO() {
    // The update login is a setting of the application (same values as
    // shipped), not a constant of the program.
    UpdateUser = cB8UpdateUserDefault;
    UpdatePassword = cB8UpdatePasswordDefault;
    // Without a controller the defaults set above stay in force, so the locator can be constructed
    // before one exists.
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) {
        const std::string key = app->UpdatesKey();
        UpdateUser = RegGetString(app->RegistryRoot(), key, cB8UpdateUserValue, cB8UpdateUserDefault);
        UpdatePassword =
            RegGetString(app->RegistryRoot(), key, cB8UpdatePasswordValue, cB8UpdatePasswordDefault);
    }
}

// Defined here, where TQFileZip is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TB8ControlerIO::~TB8ControlerIO() = default;

void TB8ControlerIO::InstallFileDialogs() {
    SetFileDialogRunner([](TQFileDialog& d) {
        platform::FileDialogSpec spec;
        spec.Save = d.Save;
        spec.Title = d.Title;
        spec.InitialFolder = d.InitialFolder;
        spec.DefaultExt = d.DefaultExt;
        spec.FileName = d.FileName;
        spec.Filter = d.Filter;
        spec.FilterIndex = d.FilterIndex;
        spec.Options = d.Options;  // the same bits
        if (!platform::RunFileDialog(spec, d.Owner)) return false;
        // Only the file name is copied back, and only after the dialog was accepted, so a
        // cancelled dialog leaves d as it was.
        d.FileName = spec.FileName;
        return true;
    });
}

TB8ControlerIO* TB8ControlerIO::Install() {
    InstallFileDialogs();
    // The cast gives null when the singleton is an object of another class, so the result needs a
    // test before use.
    return dynamic_cast<TB8ControlerIO*>(
        TQControlerIO::AccessInstance(1, [] { return new TB8ControlerIO(); }));
}

std::string TB8ControlerIO::KindFolderName(int Kind) {
    static const char* const names[] = {"Schemes", "CME",      "GeoImages", "DEM",  "DMD",
                                        "Tutorials", "GUI",    "Icons",     "Help", "MapBooks",
                                        "Qdb",     "Search",   "DCDB",      "AutoRoute",
                                        "GPSBabel", "Docs",    "Textures"};
    // Kinds start at 2, so kind 2 is names[0], "Schemes", kind 9 is names[7], "Icons", and kind 18
    // is the last entry. A name inserted in the middle would shift the number of every later kind.
    if (Kind < 2 || Kind > 18) return {};
    return names[Kind - 2];
}

TQStringList TB8ControlerIO::SearchPathFiles() {
    const std::string user = GetUserDataFolder(), app = GetAppDataFolder();
    return {JoinPath(user, "GeoImages") + kSearchPathsFile, JoinPath(app, "GeoImages") + kSearchPathsFile,
            JoinPath(user, "CME") + kSearchPathsFile, JoinPath(app, "CME") + kSearchPathsFile};
}

void TB8ControlerIO::LoadSearchFolders() {
    TQControlerIO::LoadSearchFolders();
    for (const std::string& file : SearchPathFiles()) {
        if (!platform::FileExists(file)) continue;
        TQStringList lines;
        // A file that cannot be read adds nothing, and the loop goes on with the next one.
        if (LoadTextLines(file, &lines, 200) == 0) AddSearchFolders(&lines, nullptr, true);
    }
    AddSearchFolder(GetAppDataFolder(), nullptr, false);
}

int TB8ControlerIO::SetSearchFolders(const TQStringList& List) {
    // The base call comes first because the files below are written from SearchFolders, not from
    // List.
    TQControlerIO::SetSearchFolders(List);
    int written = 0;
    for (const std::string& file : SearchPathFiles())
        if (platform::FileExists(file) && SaveTextLines(file, &SearchFolders) == 0) ++written;
    // Files already present are updated in place, and the count of successful writes is returned.
    // Only when none was written is the user's own copy tried, so 0 means that nothing was saved.
    if (written > 0) return written;
    std::string error;
    return SaveSearchPaths(error) ? 1 : 0;
}

void TB8ControlerIO::SaveSearchFolders() {
    std::string error;
    // The error text is dropped here; a caller that has to show it calls SaveSearchPaths itself.
    SaveSearchPaths(error);
}

bool TB8ControlerIO::SaveSearchPaths(std::string& Error) {
    const std::string file = FindInKindFolderForSave(kSearchPathsFile, true, "GeoImages", 1);
    if (!platform::ForceDirectories(ExtractFilePath(file))) {
        Error = "Unable to create the folder of " + file;
        return false;
    }
    const int code = SaveTextLines(file, &SearchFolders);
    Error = code == 0 ? std::string() : TextFileErrorText(code);
    return code == 0;
}

bool TB8ControlerIO::LoadProxySettings() {
    // Everything is reset first, so a repeated call keeps nothing of the earlier one; the cleared
    // fields also serve as the defaults of the registry reads below.
    UseProxy = false;
    ProxyServer.clear();
    ProxyUser.clear();
    ProxyPassword.clear();
    ProxyPort = 0;
    TQAppControl* app = App();
    const HKEY root = app->RegistryRoot();
    const std::string key = app->SettingsKey();
    // The presence of this value, not its content, picks the source: once it is stored, even as
    // off, the system's settings are not consulted.
    if (RegValueExists(root, key, "351421")) {
        UseProxy = RegGetBool(root, key, "351421", UseProxy);
        ProxyServer = RegGetString(root, key, "351422", ProxyServer);
        ProxyPort = RegGetInteger(root, key, "351423", ProxyPort);
        ProxyUser = RegGetString(root, key, "351424", ProxyUser);
        // The password is kept in the secret store, never in the registry.
        ProxyPassword = ReadProxyPassword(key);
        return true;
    }
    const std::string system = RegGetString(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer", "");
    // Host and port part at the last colon outside the brackets of an IPv6
    // address ("[::1]:3128").
    const size_t close = system.rfind(']');
    const size_t colon = system.rfind(':');
    // "[::1]:3128" has its last colon after the bracket and splits into "[::1]" and 3128. In
    // "[::1]" the last colon lies inside the brackets, so there is no port and the proxy stays
    // off, as it does for text without a colon.
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        ProxyServer = TrimBlanks(system.substr(0, colon));
        UseProxy = RegGetBool(HKEY_CURRENT_USER, kInternetSettings, "ProxyEnable", false);
        // Host and port are accepted only together: "host:" or ":3128" switches the proxy off,
        // whatever ProxyEnable says.
        if (ProxyServer.empty() || !ParsePort(system.substr(colon + 1), ProxyPort)) {
            UseProxy = false;
            ProxyServer.clear();
            ProxyPort = 0;
        } else if (system == platform::EnvironmentProxy()) {
            // The system proxy of this platform is the environment's; its
            // login goes to the HTTP client with it.
            platform::EnvironmentProxyLogin(ProxyUser, ProxyPassword);
        }
    }
    return true;
}

std::string TB8ControlerIO::FindInKindFolder(const std::string& FileName, bool ForSave,
                                             const std::string& KindFolder, int Depth) {
    std::string path;
    App()->LocateFile(FileName, ForSave, path, Depth, 0, KindFolder);
    return path;
}

std::string TB8ControlerIO::FindInKindFolderForSave(const std::string& FileName, bool ForSave,
                                                    const std::string& KindFolder, int) {
    std::string path;
    // The caller's depth is ignored: the search always gets 1, and the argument after it is 1 here
    // but 0 in FindInKindFolder.
    App()->LocateFile(FileName, ForSave, path, 1, 1, KindFolder);
    return path;
}

std::string TB8ControlerIO::FindNamesFile(const std::string& FileName) {
    // The folder part and the case of ASCII letters do not matter, so "x/tmbrakonnames.qdb" is
    // also looked up in "Search"; other names go to "Qdb".
    const bool places = SameTextAscii(ExtractFileName(FileName), "TMBrakonNames.qdb");
    return FindInKindFolder(FileName, false, places ? "Search" : "Qdb", 1);
}

std::string TB8ControlerIO::GetUserDataFolder() { return AddPathDelimiter(App()->UserFolder()); }

std::string TB8ControlerIO::GetAppDataFolder() { return AddPathDelimiter(App()->AppFolder()); }

void TB8ControlerIO::ListUserFiles(TQStringList& List, const std::string& Mask,
                                   const std::string& KindFolder, bool Recursive) {
    // The list is replaced, not extended, so earlier entries are lost even when nothing matches.
    List.clear();
    ListFolder(JoinPath(GetUserDataFolder(), KindFolder), Mask, &List, Recursive, false, false, nullptr,
               false, false);
}

void TB8ControlerIO::ListAppFiles(TQStringList& List, const std::string& Mask,
                                  const std::string& KindFolder, bool Recursive) {
    List.clear();
    ListFolder(JoinPath(GetAppDataFolder(), KindFolder), Mask, &List, Recursive, false, false, nullptr,
               false, false);
}

std::string TB8ControlerIO::FindUserFile(const std::string& FileName, const std::string& KindFolder) {
    // Any folder in FileName is cut off: "maps/a.txt" is looked up as "a.txt" directly in the kind
    // folder.
    return LocateExistingFile(JoinPath(GetUserDataFolder(), KindFolder) + ExtractFileName(FileName));
}

std::string TB8ControlerIO::FindAppFile(const std::string& FileName, const std::string& KindFolder) {
    return LocateExistingFile(JoinPath(GetAppDataFolder(), KindFolder) + ExtractFileName(FileName));
}

std::string TB8ControlerIO::MakeUserFileName(const std::string& SubFolder, const std::string& Name,
                                             bool CreateFolder, const std::string& Extension) {
    const std::string folder = JoinPath(GetUserDataFolder(), SubFolder);
    // The folder is made only on request; otherwise the caller has to see to it before writing.
    if (CreateFolder) platform::ForceDirectories(folder);
    return MakeUniqueFileName(folder, Name, Extension, false);
}

TQFileZip* TB8ControlerIO::GetZipper() {
    if (!Zipper) {
        try {
            Zipper = std::make_unique<TQFileZip>();
            Zipper->SetBlockSize(1);
            Zipper->SetBufferSize(128);
        } catch (const std::exception&) {
            // A packer that failed while being set up is discarded, so null is returned and the
            // next call tries again. On success the locator keeps ownership, and callers must not
            // delete the pointer.
            Zipper.reset();
        }
    }
    return Zipper.get();
}

// Only the path is built; the folder is not created here.
std::string TB8ControlerIO::GetBackupFolder() { return GetUserDataFolder() + "Backup/"; }
