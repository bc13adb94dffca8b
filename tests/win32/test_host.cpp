// Vibrel.hxt as a Windows host runs it: loaded with LoadLibrary, its entry
// points found with GetProcAddress, the command run on a small rig while a
// user on a second thread works the real dialogs and message boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "about_launches.h"
#include "desktop_user.h"
#include "dynamics/keyframes.h"
#include "host/hxt.h"
#include "host/registry.h"
#include "host/strings.h"
#include "resources/resource.h"
#include "rig_fixture.h"
#include "screenshot.h"
#include "simhost/fileio/fileio.h"
#include "vibrel_version.h"
#include "worked_example.h"

namespace {

using desktop::User;

// WaitForDialog and WaitForMessageBox are given these captions to find the windows, so they must
// match the module's English texts to the letter. The test of the German library passes its own
// captions as literals.
constexpr const char* kSettingsCaption = "Vibrel";
constexpr const char* kAboutCaption = "About the plugin";
constexpr const char* kErrorCaption = "Vibrel Error";
// Name of the subkey, below a test's own key, under which the plug-in's settings land. SectionKey
// appends it for direct registry reads; StoredFloat spells the same text as a narrow string, so
// the two must be changed together.
constexpr const wchar_t* kSection = L"Vibrel HXT";
// Each test keeps its settings under a key of its own, a sibling of the other
// tests' keys under Software: removing a shared parent could take another
// test program's keys with it.
constexpr const wchar_t* kTestKeyPrefix = L"Software\\Vibrel Host Test ";

// The worked example bakes this many frames into each moving bone.
constexpr std::size_t kWorkedExampleKeys = 159;
// The expected distance between neighbouring keys, one key to a frame: key 0 stands at tick 0, key
// 1 at 5400, and the last of the 159 keys, for frame 158, at 158 * 5400 = 853200.
constexpr std::int32_t kTicksPerFrame = 5400;

// Looks up an exported name and casts it to the function type the caller states. The compiler
// cannot check that type against the module, so it must match the real signature. A name that is
// not exported gives null, which the caller has to test before calling.
template <class Function>
Function Export(HMODULE module, const char* name) {
    // Through the type that matches every function type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// The module's path as the build wrote it. A cross-build under Wine knows
// it as a path of the Unix side, which Wine translates.
std::wstring PluginPath() {
    const std::string built = VIBREL_PLUGIN_PATH;
    // A leading slash marks a Unix path. A path with a drive letter skips the translation and is
    // widened as it stands, and so is a Unix path when either the translating function or its
    // result is missing.
    if (!built.empty() && built[0] == '/') {
        using DosFileName = WCHAR* (*)(LPCSTR);
        // Wine's kernel32 exports this function and that of Windows does not. Finding it at run
        // time rather than linking to it lets the same program start on both; on Windows the
        // pointer is null and the path is used unchanged.
        const auto toDos =
            Export<DosFileName>(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
        if (toDos != nullptr) {
            WCHAR* dos = toDos(built.c_str());
            if (dos != nullptr) {
                // The text is copied before its buffer is released. Wine allocates the buffer on
                // the process heap and leaves it to the caller, hence HeapFree and not delete or
                // free.
                std::wstring path(dos);
                ::HeapFree(::GetProcessHeap(), 0, dos);
                return path;
            }
        }
    }
    return desktop::Widen(built);
}

// A loaded copy of the plug-in: its module handle and the three functions a host calls. The
// members start as null, so a load that stops half way can be told from a full one. Copies share
// the one module, and there is no destructor that would unload it.
struct Plugin {
    HMODULE module = nullptr;
    HxtLoadCommandEntryFunction loadCommandEntry = nullptr;
    HxtOnAddCommandMenuFunction onAddCommandMenu = nullptr;
    HxtOnCommandFunction onCommand = nullptr;

    // One check covers both ways a load can go wrong: a file that did not load leaves all three
    // pointers null, and a module that lacks an export leaves that one pointer null.
    bool Complete() const { return loadCommandEntry && onAddCommandMenu && onCommand; }

    // The module stays loaded for the rest of the process, as on the host.
    static Plugin Load(const std::wstring& path) {
        Plugin p;
        p.module = ::LoadLibraryW(path.c_str());
        if (p.module == nullptr)
            return p;
        p.loadCommandEntry = Export<HxtLoadCommandEntryFunction>(p.module, kHxtLoadCommandEntry);
        p.onAddCommandMenu = Export<HxtOnAddCommandMenuFunction>(p.module, kHxtOnAddCommandMenu);
        p.onCommand = Export<HxtOnCommandFunction>(p.module, kHxtOnCommand);
        return p;
    }
};

const Plugin& Vibrel() {
    // The static is initialised at the first call, so the module is loaded once and the tests that
    // follow in this process use the same one. Whatever state the module keeps in its own
    // variables therefore lives on from one test to the next. A failed load is remembered too and
    // not tried again.
    static const Plugin plugin = Plugin::Load(PluginPath());
    return plugin;
}

// A copy of the module with the German language library beside it, which
// the build puts into a folder of its own next to this program.
const Plugin& GermanVibrel() {
    static const Plugin plugin = [] {
        std::wstring path(MAX_PATH, L'\0');
        path.resize(::GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
        path.resize(path.find_last_of(L'\\') + 1);
        return Plugin::Load(path + L"german\\Vibrel.hxt");
    }();
    return plugin;
}

// The pixels of a bitmap as 32-bit colours, whatever form it is kept in.
std::vector<std::uint32_t> Pixels(HBITMAP bitmap) {
    BITMAP shape{};
    // A null handle, or one that is not a bitmap, gives an empty vector instead of a failure. Two
    // unreadable pictures would thus compare equal, which is why the tests assert that their
    // reference bitmap is not empty before comparing.
    if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof shape, &shape) == 0)
        return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shape.bmWidth;
    // A negative height asks for the rows from the top down, so element 0 is the upper left pixel
    // however the bitmap itself is stored. With 32 bits to a pixel the rows need no padding, and
    // width times height elements hold the picture exactly.
    info.bmiHeader.biHeight = -shape.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(shape.bmWidth) *
                                      static_cast<std::size_t>(shape.bmHeight));
    HDC screen = ::GetDC(nullptr);
    // GetDIBits converts from the bitmap's own format to the one described in info, which makes a
    // picture taken from a control comparable with one loaded from the resources. It returns the
    // number of rows copied; fewer than the full height counts as unreadable.
    const int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(shape.bmHeight),
                                 pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (rows != shape.bmHeight)
        return {};
    return pixels;
}

// Bitmap `id` of the plug-in module, as its own resources hold it.
std::vector<std::uint32_t> ModuleBitmap(int id) {
    // The bitmap comes from the plug-in's resources, not from those of the test program.
    // LoadBitmapW creates a new GDI object that the caller must delete, so the pixels are copied
    // out first and the handle is released after that.
    HBITMAP bitmap = ::LoadBitmapW(Vibrel().module, MAKEINTRESOURCEW(id));
    std::vector<std::uint32_t> pixels = Pixels(bitmap);
    if (bitmap != nullptr)
        ::DeleteObject(bitmap);
    return pixels;
}

// Where the pictures of the dialogs go, when asked for.
std::optional<std::wstring> ScreenshotFolder() {
    const wchar_t* folder = _wgetenv(L"VIBREL_SCREENSHOT_DIR");
    // An unset variable and an empty one both mean that no pictures are wanted. The text belongs
    // to the C runtime, so it is returned as a copy.
    if (folder == nullptr || *folder == L'\0')
        return std::nullopt;
    return std::wstring(folder);
}

// Does nothing unless a folder was named, so a script can call it freely. The name comes without
// an extension: "about" is saved as about.bmp in that folder. A picture that cannot be saved is
// recorded as a failure, but the script carries on, since EXPECT_TRUE does not return.
void Screenshot(HWND window, const wchar_t* name) {
    const std::optional<std::wstring> folder = ScreenshotFolder();
    if (!folder)
        return;
    const std::wstring path = *folder + L"\\" + name + L".bmp";
    EXPECT_TRUE(desktop::SaveScreenshot(window, path)) << desktop::Narrow(path);
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The host's main window, over which the plug-in opens its dialog.
HWND CreateMainWindow() {
    // A window class can be registered once under a name in a process, while a new window is made
    // for each test. The static keeps the result of that one registration; if it failed, the atom
    // stays 0 and later calls return null as well.
    static const ATOM windowClass = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = MainWindowProcedure;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.hbrBackground = ::GetSysColorBrush(COLOR_APPWORKSPACE);
        description.lpszClassName = L"VibrelTestHost";
        return ::RegisterClassW(&description);
    }();
    if (windowClass == 0)
        return nullptr;
    // The one number serves as x, y, width and height.
    constexpr int kSize = 200;
    return ::CreateWindowExW(0, L"VibrelTestHost", L"Vibrel test host",
                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, kSize, kSize, kSize, kSize, nullptr,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// The host answers its messages; a new window settles in this time (the
// display tells it of focus and exposure).
constexpr DWORD kSettleTime = 200;
// An upper limit in milliseconds on the wait for the foreground in SetUp. When it runs out the
// test goes on without a failure, because a display may refuse to bring the window to the front.
constexpr ULONGLONG kForegroundPatience = 5000;

// Handles this thread's messages for about the given time. The inner loop empties the queue; the
// wait then sleeps until new input arrives or 5 ms have passed, so that the end time is checked
// again even when nothing comes in.
void PumpMessages(DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    while (::GetTickCount64() < end) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// Gives a test a fresh registry key and a visible main window, and RunCommand to call the plug-in
// with a scripted user. A typical test builds its model, drives the dialog inside the script, and
// looks at keys and registry values once RunCommand has returned and the second thread has ended.
class WindowsHost : public fixture::HostTest {
protected:
    using Script = std::function<void(User&)>;

    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(Vibrel().Complete())
            << "Vibrel.hxt did not load from " << desktop::Narrow(PluginPath())
            << " or lacks an entry point (error " << ::GetLastError() << ")";
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id keeps two runs of this program apart when they work under the same
        // account at the same time. The test's name keeps the tests of one run apart.
        registryKey = std::wstring(kTestKeyPrefix) + desktop::Widen(test) + L"-" +
                      std::to_wstring(::GetCurrentProcessId());
        // The names of parameterised tests contain a slash, as in
        // WriteNothingAndStoreNothing/EscapeKey, which becomes
        // WriteNothingAndStoreNothing_EscapeKey. The replacement starts behind the prefix, which
        // stays as it is written above.
        std::replace(registryKey.begin() + static_cast<std::ptrdiff_t>(wcslen(kTestKeyPrefix)),
                     registryKey.end(), L'/', L'_');
        ::RegDeleteTreeW(HKEY_CURRENT_USER, registryKey.c_str());
        // From here on the host's registry functions work below the test's key. The key was
        // cleared just before, so a test begins without stored settings; the checks for the
        // default values and for a section that does not exist depend on that.
        simhost::SetRegistryKey(registryKey);
        simhost::ClearLaunchRequests();
        mainWindow = CreateMainWindow();
        ASSERT_NE(mainWindow, nullptr)
            << "no window could be made: does DISPLAY name a running X server (Xvfb)?";
        project().mainWindow = mainWindow;
        // As a host's window is before the user picks the command: shown,
        // in front, and done with what the display told it.
        ::SetForegroundWindow(mainWindow);
        // Coming to the front is reported through messages, so the loop handles them for 20 ms at
        // a time instead of just sleeping. Without the time limit it would hang wherever the
        // window is not let to the front.
        const ULONGLONG patience = ::GetTickCount64() + kForegroundPatience;
        while (::GetForegroundWindow() != mainWindow && ::GetTickCount64() < patience)
            PumpMessages(kSettleTime / 10);
        PumpMessages(kSettleTime);
        // The baseline for the leak check in TearDown. It is taken last, so that string buffers
        // made while setting up count as already there and not as left behind by the plug-in.
        stringsBefore = simhost::GetStringStats().liveBuffers;
    }

    void TearDown() override {
        // Every host string the plug-in made has been given back.
        EXPECT_EQ(simhost::GetStringStats().liveBuffers, stringsBefore);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, registryKey.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, registryKey.c_str());
        simhost::SetRegistryKey(L"");
        if (mainWindow != nullptr)
            ::DestroyWindow(mainWindow);
        HostTest::TearDown();
    }

    // Runs the command on this thread, the host's user-interface thread,
    // while `script` plays the user on another. Whatever the script leaves
    // open is closed for it, as a failure.
    int RunCommand(simhost::Model& model, const Script& script, const Plugin& plugin = Vibrel()) {
        // Read here and not in the lambda, where the call would give the id of the user's own
        // thread.
        const DWORD uiThread = ::GetCurrentThreadId();
        // The flags are a handshake in two steps. commandDone tells CloseEverything that the
        // command has returned; userDone tells this thread that nobody will send it messages any
        // more, so that it may stop answering them and join.
        std::atomic<bool> commandDone{false};
        std::atomic<bool> userDone{false};
        std::thread user([&] {
            {
                // The inner block ends the life of the User before userDone is set, so this thread
                // still answers messages while the User is destroyed. A failed ASSERT in a script
                // returns from the script alone, so CloseEverything runs in that case too and the
                // command can come to its end.
                User person(uiThread);
                script(person);
                person.CloseEverything(commandDone);
            }
            userDone = true;
        });
        // This call does not return while a dialog or message box is open. Those run their own
        // message loop on this thread, which is why the script has to run on another one.
        const int result = plugin.onCommand(&model, 0);
        // Joining straight away could deadlock: a SendMessage from the user's thread to a window
        // of this one waits until this thread looks at its queue. The loop below goes on doing so
        // until the user has finished.
        commandDone = true;
        // Messages the user still sends are answered while it finishes.
        while (!userDone) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE)
                ::DispatchMessageW(&message);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        // The lambda holds references to the script and both flags, which are gone once this
        // function returns, so the thread must have ended by then. The join also makes what the
        // script wrote into a test's local variables visible to the checks that follow.
        user.join();
        return result;
    }

    // Adds up the translation keys of the model's bones. Zero is how the tests tell that a command
    // has written no motion.
    static std::size_t KeyCount(const simhost::Model& model) {
        std::size_t keys = 0;
        for (const auto& bone : model.Bones())
            keys += bone->Translate().KeyCount();
        return keys;
    }

    // Copies a bone's translation keys in the order ForEachKey visits them, so that a test can
    // take the index as the frame number. The bone must exist in the model.
    static std::vector<simhost::Key> Keys(const simhost::Model& model, const char* bone) {
        std::vector<simhost::Key> keys;
        model.Find(bone)->Translate().ForEachKey([&](const simhost::Key& k) { keys.push_back(k); });
        return keys;
    }

    std::wstring SectionKey() const { return registryKey + L"\\" + kSection; }

    // Opening a key does not create it, so the question cannot bring about what it asks for. Every
    // failure to open counts as absent.
    bool SectionExists() const {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, SectionKey().c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }

    // A value as the registry itself holds it.
    std::optional<std::wstring> RegistryText(const wchar_t* name) const {
        wchar_t text[64] = {};
        // The size is given in bytes, 128 for the 64 characters. RegGetValueW adds a missing
        // terminator itself, and it fails on a longer text or on a value of another type, which
        // then looks the same as a missing one.
        DWORD size = sizeof text;
        if (::RegGetValueW(HKEY_CURRENT_USER, SectionKey().c_str(), name, RRF_RT_REG_SZ, nullptr,
                           text, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(text);
    }
    std::optional<DWORD> RegistryDword(const wchar_t* name) const {
        DWORD value = 0;
        DWORD size = sizeof value;
        // The flag admits DWORD values and nothing else. A number stored as text comes back empty,
        // so comparing the result with 1u checks the stored type along with the number.
        if (::RegGetValueW(HKEY_CURRENT_USER, SectionKey().c_str(), name, RRF_RT_REG_DWORD, nullptr,
                           &value, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }
    // The same value read back through the host, as the plug-in reads it.
    static float StoredFloat(const char* key) {
        const String section("Vibrel HXT");
        const String name(key);
        // The last argument is what comes back when the value is missing. No test expects -12345,
        // so a missing value shows up as a mismatch and cannot pass for a stored one.
        return GetLocalRegistryValue(section, name, -12345.0f);
    }

    // Types into a field and leaves it with the Tab key.
    static void Enter(User& user, HWND dialog, int id, const std::string& text) {
        // Some of the dialog's work happens when a field loses the focus, such as deriving the
        // other spring quantities. Tests that want the state before that call TypeText alone.
        user.TypeText(dialog, id, text);
        user.PressTab(dialog);
    }

    // Everything the user can see of the dialog's controls.
    struct Look {
        // The three lists run in parallel, with one entry for each id asked for. Two looks can
        // therefore be compared only if they were taken with the same ids in the same order.
        std::vector<std::string> texts;
        std::vector<int> checks;
        std::vector<bool> enabled;
        bool operator==(const Look&) const = default;
    };
    static Look LookAt(const User& user, HWND dialog, const std::vector<int>& ids) {
        Look look;
        for (int id : ids) {
            look.texts.push_back(user.Text(dialog, id));
            look.checks.push_back(user.Check(dialog, id));
            look.enabled.push_back(user.IsEnabled(dialog, id));
        }
        return look;
    }

    // Path of the test's key below HKEY_CURRENT_USER, without the section. SetUp builds it, and
    // TearDown removes the key again.
    std::wstring registryKey;
    HWND mainWindow = nullptr;
    std::size_t stringsBefore = 0;
};

// Every control of the settings dialog that has an id of its own.
const std::vector<int> kSettingsControls = {IDC_MASS,
                                            IDC_WEIGHT_DEFLECTION,
                                            IDC_SPRING_CONSTANT,
                                            IDC_DAMPING,
                                            IDC_EXTRA_DEFLECTION,
                                            IDC_CONSIDER_WEIGHT,
                                            IDC_FOLLOW_MASTER,
                                            IDC_BOTTOM,
                                            IDC_TOP,
                                            IDC_BEGIN_TIME,
                                            IDC_END_TIME,
                                            IDC_STOP_AT_ENDTIME,
                                            IDC_ALL_SPRINGS_SAME,
                                            IDC_MASTER_LIST,
                                            IDC_HALF_PERIOD,
                                            IDC_MASS_UNIT,
                                            IDC_SPRING_CONSTANT_UNIT,
                                            IDC_BEGIN_LABEL,
                                            IDC_END_LABEL,
                                            IDC_PERIOD_LABEL,
                                            IDC_MAXIMUM_DEFLECTION,
                                            IDC_SPRING_SELECT_LABEL,
                                            IDC_MORE_SPRINGS_GROUP,
                                            IDC_SIDEWAYS_STIFFNESS,
                                            IDC_SIDEWAYS_LABEL,
                                            IDC_SIDEWAYS_UNIT,
                                            IDC_SIDEWAYS_PERIOD_LABEL,
                                            IDC_SIDEWAYS_HALF_PERIOD};

TEST_F(WindowsHost, EntryPointsAndMenuText) {
    // The start value 77 shows whether the function writes at all: called with 1 it returns 0 and
    // leaves the value alone, called with 0 it returns 1 and stores 1.
    int value = 77;
    EXPECT_EQ(Vibrel().loadCommandEntry(1, &value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(Vibrel().loadCommandEntry(0, &value), 1);
    EXPECT_EQ(value, 1);
    simhost::Model& object = NewModel();
    // The string starts with a text to show that the plug-in replaces it and does not append. The
    // two numbers start at -1 for the same reason, so that the expected 0 cannot be a value left
    // untouched.
    String menu("an old text");
    int first = -1;
    int second = -1;
    // The text comes from the module's own string table.
    EXPECT_EQ(Vibrel().onAddCommandMenu(&object, 0, &menu, &first, &second), 1);
    ASSERT_NE(menu.Get(), nullptr);
    EXPECT_STREQ(menu.Get(), "Vibrel");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 0);
}

// A language library beside the module serves its texts and dialogs first.
TEST_F(WindowsHost, LanguageLibraryServesFirst) {
    const Plugin& german = GermanVibrel();
    ASSERT_TRUE(german.Complete()) << "no German copy of the module beside the test program";
    // Different handles prove that Windows has loaded a second module. With one handle for both,
    // the texts checked below would come from the English copy.
    ASSERT_NE(german.module, Vibrel().module);
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    String menu;
    int first = 0;
    int second = 0;
    EXPECT_EQ(german.onAddCommandMenu(&model, 0, &menu, &first, &second), 1);
    ASSERT_NE(menu.Get(), nullptr);
    EXPECT_STREQ(menu.Get(), "Vibrel (Feder)");
    const int result = RunCommand(
        model,
        [&](User& user) {
            HWND dialog = user.WaitForDialog("Vibrel - Einstellungen");
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(user.Text(dialog, IDC_CALCULATE), "Berechnen");
            EXPECT_EQ(user.Text(dialog, IDC_CONSIDER_WEIGHT), "Gewichtsauslenkung berücksichtigen");
            EXPECT_EQ(user.Text(dialog, IDC_FOLLOW_MASTER), "Bewegung des Masters folgen");
            // The labels the dialog's code writes come from the library too.
            EXPECT_EQ(user.Text(dialog, IDC_MASS_UNIT), "kg");
            EXPECT_EQ(user.Text(dialog, IDC_BEGIN_LABEL), "Beginn bei Bild");
            EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_LABEL), "Seitensteifigkeit");
            EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_UNIT), "N/m");
            EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_PERIOD_LABEL), "Seitenperiode");
            EXPECT_FALSE(user.IsEnabled(dialog, IDC_SIDEWAYS_STIFFNESS));
            // Following the master, the sideways stiffness is stored as the
            // English dialog stores it.
            user.Click(dialog, IDC_FOLLOW_MASTER);
            // The field was disabled a moment ago, and ticking the box enables it at once. Text
            // can be entered in it from here on.
            EXPECT_TRUE(user.IsEnabled(dialog, IDC_SIDEWAYS_STIFFNESS));
            Enter(user, dialog, IDC_SIDEWAYS_STIFFNESS, "12");
            user.Click(dialog, IDOK);
        },
        german);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(RegistryText(L"Seitensteifigkeit"), L"12");

    // And so do the message boxes with their captions.
    simhost::Model& plain = NewModel("Plain");
    for (const char* name : {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1"})
        plain.AddBone(name);
    // Declared outside the script because it is read after RunCommand has returned. If no box
    // turned up, the comparison of its text below fails.
    desktop::MessageBoxSeen box;
    EXPECT_EQ(RunCommand(
                  plain,
                  [&](User& user) {
                      box = user.WaitForMessageBox("Vibrel - Fehler");
                      user.Answer(box);
                  },
                  german),
              0);
    EXPECT_EQ(box.text, "Knochenaufbau nicht korrekt !");
}

TEST_F(WindowsHost, ModelWithoutRigGetsABoxWithoutOwner) {
    simhost::Model& model = NewModel();
    for (const char* name : {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1"})
        model.AddBone(name);
    desktop::MessageBoxSeen box;
    const int result = RunCommand(model, [&](User& user) {
        box = user.WaitForMessageBox(kErrorCaption);
        user.Answer(box);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(box.text, "Bonesetup not correct !");
    // The box comes up before any settings dialog exists, so there is no window of the plug-in to
    // own it. In OkWithMissingParametersStaysOpen the dialog is open and is the owner.
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.icon, desktop::SystemIcon(IDI_ERROR));
    EXPECT_EQ(KeyCount(model), 0u);
}

TEST_F(WindowsHost, FreshStartShowsTheDefaults) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    const std::vector<std::uint32_t> positive = ModuleBitmap(IDB_ARROW_POSITIVE);
    ASSERT_FALSE(positive.empty());
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        // A failed ASSERT leaves the script, not the test: the checks behind RunCommand still run,
        // and RunCommand closes the dialog that was left open.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(::GetWindow(dialog, GW_OWNER), mainWindow);
        // Modal: the host's window takes no input while the dialog is open.
        EXPECT_FALSE(::IsWindowEnabled(mainWindow));
        EXPECT_EQ(user.Focus(), ::GetDlgItem(dialog, IDC_MASS));
        EXPECT_EQ(user.Text(dialog, IDC_MASS), "1");
        EXPECT_EQ(user.Text(dialog, IDC_WEIGHT_DEFLECTION), "1 cm");
        // The defaults agree with each other: 1 kg at 9.80665 m/s² stretching the spring by 0.01 m
        // gives 9.80665 / 0.01 = 980.665 N/m.
        EXPECT_EQ(user.Text(dialog, IDC_SPRING_CONSTANT), "980.665");
        EXPECT_EQ(user.Text(dialog, IDC_DAMPING), "2");
        EXPECT_EQ(user.Text(dialog, IDC_EXTRA_DEFLECTION), "0 cm");
        EXPECT_EQ(user.Text(dialog, IDC_MASS_UNIT), "kg");
        EXPECT_EQ(user.Text(dialog, IDC_SPRING_CONSTANT_UNIT), "N/m");
        EXPECT_EQ(user.Text(dialog, IDC_BEGIN_LABEL), "Begin at Frame");
        EXPECT_EQ(user.Text(dialog, IDC_END_LABEL), "End at Frame");
        EXPECT_EQ(user.Text(dialog, IDC_PERIOD_LABEL), "Period in Frame");
        EXPECT_EQ(user.Text(dialog, IDC_MAXIMUM_DEFLECTION), "23.75 cm");
        EXPECT_EQ(user.Check(dialog, IDC_BOTTOM), BST_CHECKED);
        EXPECT_EQ(user.Check(dialog, IDC_TOP), BST_UNCHECKED);
        EXPECT_EQ(user.Check(dialog, IDC_CONSIDER_WEIGHT), BST_CHECKED);
        // With an extra deflection of 0 the box is ticked and cannot be changed.
        // ExtraDeflectionFollowsAtOnce shows it being released by another value.
        EXPECT_FALSE(user.IsEnabled(dialog, IDC_CONSIDER_WEIGHT));
        EXPECT_FALSE(user.IsEnabled(dialog, IDC_END_TIME));
        EXPECT_EQ(user.Text(dialog, IDC_FOLLOW_MASTER), "follow master motion");
        EXPECT_EQ(user.Check(dialog, IDC_FOLLOW_MASTER), BST_UNCHECKED);
        EXPECT_TRUE(user.IsEnabled(dialog, IDC_FOLLOW_MASTER));
        EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_LABEL), "sideways stiffness");
        EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_STIFFNESS), "0");
        EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_UNIT), "N/m");
        EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_PERIOD_LABEL), "sideways period");
        EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_HALF_PERIOD), "0");
        for (int id : {IDC_SIDEWAYS_STIFFNESS, IDC_SIDEWAYS_LABEL, IDC_SIDEWAYS_HALF_PERIOD})
            EXPECT_FALSE(user.IsEnabled(dialog, id)) << id;
        // With a single spring there is nothing to choose from, so the controls for choosing one
        // are disabled. ChosenSpringFromTheList has three springs and finds them enabled.
        for (int id : {IDC_ALL_SPRINGS_SAME, IDC_MORE_SPRINGS_GROUP, IDC_SPRING_SELECT_LABEL,
                       IDC_MASTER_LIST})
            EXPECT_FALSE(user.IsEnabled(dialog, id)) << id;
        // Both arrows point apart: the module's own bitmap 1009.
        EXPECT_EQ(Pixels(user.Picture(dialog, IDC_WEIGHT_ARROW)), positive);
        EXPECT_EQ(Pixels(user.Picture(dialog, IDC_EXTRA_ARROW)), positive);
        Screenshot(dialog, L"settings-fresh");
        user.Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(::IsWindowEnabled(mainWindow));
}

enum class Leave { CancelButton, EscapeKey, CloseBox };

// Adds the parameter to a fixture that is already a test class, which is what WithParamInterface
// is for. The test body runs once for each way of leaving, with SetUp and TearDown around each
// run.
class CancelWays : public WindowsHost, public ::testing::WithParamInterface<Leave> {};

TEST_P(CancelWays, WriteNothingAndStoreNothing) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(dialog, nullptr);
        // Every field changed first.
        Enter(user, dialog, IDC_SPRING_CONSTANT, "100");
        Enter(user, dialog, IDC_DAMPING, "3");
        user.Click(dialog, IDC_TOP);
        // PressKey names no control, so the key goes wherever the focus is. Putting the focus into
        // a field first makes sure that Escape reaches the dialog.
        user.FocusOn(dialog, IDC_MASS);
        switch (GetParam()) {
            case Leave::CancelButton:
                user.Click(dialog, IDCANCEL);
                break;
            case Leave::EscapeKey:
                user.PressKey(VK_ESCAPE);
                break;
            case Leave::CloseBox:
                user.CloseWindow(dialog);
                break;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(KeyCount(model), 0u);
    EXPECT_EQ(project().updateAllViewsCalls, 0u);
    // Stricter than looking for single values: a cancelled dialog must not even have created the
    // section's key.
    EXPECT_FALSE(SectionExists());
}

INSTANTIATE_TEST_SUITE_P(Leaving, CancelWays,
                         ::testing::Values(Leave::CancelButton, Leave::EscapeKey, Leave::CloseBox),
                         [](const ::testing::TestParamInfo<Leave>& leave) {
                             // These names become the last part of the test's name, so they must
                             // be unique and free of spaces. SetUp uses them for the registry key
                             // as well.
                             switch (leave.param) {
                                 case Leave::CancelButton:
                                     return "CancelButton";
                                 case Leave::EscapeKey:
                                     return "EscapeKey";
                                 case Leave::CloseBox:
                                     return "CloseBox";
                             }
                             return "Unknown";
                         });

// Leaving a typed field derives the quantity that is neither this field's
// nor that of the field typed before it.
TEST_F(WindowsHost, TrackerDerivesFromTheTwoTypedLast) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(dialog, nullptr);
        // The spring constant is the first quantity typed. The mass gives way and the deflection
        // stays: 500 * 0.01 / 9.80665 = 0.50985811 kg.
        Enter(user, dialog, IDC_SPRING_CONSTANT, "500");
        EXPECT_EQ(user.Text(dialog, IDC_MASS), "0.50985811");
        EXPECT_EQ(user.Text(dialog, IDC_WEIGHT_DEFLECTION), "1 cm");
        // Now spring constant and mass are the two typed last, so the deflection is derived: 2 *
        // 9.80665 / 500 = 0.0392266 m, shown as 3.92266 cm.
        Enter(user, dialog, IDC_MASS, "2");
        EXPECT_EQ(user.Text(dialog, IDC_WEIGHT_DEFLECTION), "3.92266 cm");
        EXPECT_EQ(user.Text(dialog, IDC_SPRING_CONSTANT), "500");
        // Passing through a field without typing derives nothing.
        const Look before = LookAt(user, dialog, kSettingsControls);
        user.FocusOn(dialog, IDC_WEIGHT_DEFLECTION);
        user.PressTab(dialog);
        user.PressTab(dialog);
        EXPECT_EQ(LookAt(user, dialog, kSettingsControls), before);
        // The mass typed again, with the pair (K, M): the deflection again.
        Enter(user, dialog, IDC_MASS, "1");
        // Typing the same field twice running does not push the spring constant out of the pair.
        // It stays at 500, and the deflection becomes 9.80665 / 500 = 0.0196133 m.
        EXPECT_EQ(user.Text(dialog, IDC_WEIGHT_DEFLECTION), "1.96133 cm");
        EXPECT_EQ(user.Text(dialog, IDC_SPRING_CONSTANT), "500");
        user.Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
}

// The worked example as a user types it: 1 kg on 100 N/m with damping 2,
// the model at the top, at 25 frames per second.
void TypeWorkedExample(User& user, HWND dialog) {
    // The order matters and the dialog must still show its defaults. The constant typed first
    // derives a mass from the 1 cm shown, 100 * 0.01 / 9.80665 = 0.10197162; the mass typed next
    // replaces that and derives the deflection, 9.80665 / 100 = 0.0980665 m.
    user.TypeText(dialog, IDC_SPRING_CONSTANT, "100");
    user.PressTab(dialog);
    EXPECT_EQ(user.Text(dialog, IDC_MASS), "0.10197162");
    user.TypeText(dialog, IDC_MASS, "1");
    user.PressTab(dialog);
    EXPECT_EQ(user.Text(dialog, IDC_WEIGHT_DEFLECTION), "9.80665 cm");
    user.TypeText(dialog, IDC_DAMPING, "2");
    user.Click(dialog, IDC_TOP);
    EXPECT_EQ(user.Check(dialog, IDC_TOP), BST_CHECKED);
    EXPECT_EQ(user.Check(dialog, IDC_BOTTOM), BST_UNCHECKED);
}

TEST_F(WindowsHost, WorkedExampleKeysToTheBit) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(dialog, nullptr);
        TypeWorkedExample(user, dialog);
        user.Click(dialog, IDC_CALCULATE);
        EXPECT_EQ(user.Text(dialog, IDC_HALF_PERIOD), "7");
        // Frames 0 to 158 make the 159 keys expected of each moving bone further down.
        EXPECT_EQ(user.Text(dialog, IDC_END_TIME), "158");
        Screenshot(dialog, L"settings-calculated");
        user.Click(dialog, IDOK);
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(project().updateAllViewsCalls, 1u);

    // The same spring written by the generator from the worked example's
    // parameter set.
    simhost::Model& twin = project().AddModel("Twin");
    fixture::AddSpring(twin, 1);
    HProgressBar* bar = nullptr;
    // The generator is called directly here, past the module and its dialog. Equal keys thus show
    // that the dialog turned the typed texts into the same parameters as the fixture's set.
    ASSERT_EQ(GenerateKeyframes(fixture::WorkedExample(twin), bar), 1);
    for (const char* bone :
         {"FAttach_o_1", "FS_0001_1", "FS_0002_1", "FS_0003_1", "FS_0004_1", "FS_0005_1"}) {
        const std::vector<simhost::Key> got = Keys(model, bone);
        const std::vector<simhost::Key> want = Keys(twin, bone);
        ASSERT_EQ(got.size(), kWorkedExampleKeys) << bone;
        // A fatal check, since the loop uses one index for both lists and would read past the end
        // of a shorter one.
        ASSERT_EQ(got.size(), want.size()) << bone;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tick, static_cast<std::int32_t>(i) * kTicksPerFrame) << bone << i;
            EXPECT_EQ(got[i].tick, want[i].tick) << bone << " frame " << i;
            // Compared exactly and not within a tolerance, because a parameter that is off by its
            // last bit is just what this should reveal.
            EXPECT_EQ(got[i].y, want[i].y) << bone << " frame " << i;
        }
    }
    // Covers the bones missing from the list above: a key written to one of them in either model
    // alone would change the sum.
    EXPECT_EQ(KeyCount(model), KeyCount(twin));
    // The first frames of the upper attach bone.
    const std::vector<simhost::Key> attach = Keys(model, "FAttach_o_1");
    ASSERT_GE(attach.size(), 6u);
    // The motion starts at the full weight deflection, 9.80665 cm, which appears in the key
    // rounded to three decimals.
    EXPECT_EQ(attach[0].y, 9.807f);
    EXPECT_EQ(attach[1].y, 9.053f);
    EXPECT_EQ(attach[2].y, 6.983f);
    EXPECT_EQ(attach[3].y, 4.013f);
    EXPECT_EQ(attach[4].y, 0.663f);
    EXPECT_EQ(attach[5].y, -2.531f);
}

TEST_F(WindowsHost, OkStoresTheSettingsUnderTheCurrentUser) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(dialog, nullptr);
        TypeWorkedExample(user, dialog);
        Enter(user, dialog, IDC_EXTRA_DEFLECTION, "-2");
        user.Click(dialog, IDC_FOLLOW_MASTER);
        // Following, the sideways stiffness can be typed, and Calculate
        // shows its half period beside the axial one: omega 7, 11 frames.
        EXPECT_TRUE(user.IsEnabled(dialog, IDC_SIDEWAYS_STIFFNESS));
        Enter(user, dialog, IDC_SIDEWAYS_STIFFNESS, "50");
        user.Click(dialog, IDC_CALCULATE);
        // For 1 kg and damping 2 the damped angular frequency is sqrt(50 - 1) = 7, and pi / 7 * 25
        // is about 11.2 frames, shown as 11. Along the axis sqrt(100 - 1) is about 9.95, which
        // gives 7.9 frames, shown as 7.
        EXPECT_EQ(user.Text(dialog, IDC_SIDEWAYS_HALF_PERIOD), "11");
        EXPECT_EQ(user.Text(dialog, IDC_HALF_PERIOD), "7");
        user.Click(dialog, IDOK);
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(RegistryText(L"Seitensteifigkeit"), L"50");
    // Floats as their shortest text, ints as DWORDs.
    EXPECT_EQ(RegistryText(L"Gewicht"), L"1");
    EXPECT_EQ(RegistryText(L"GAuslenkung"), L"9.80665");
    EXPECT_EQ(RegistryText(L"Daempfungskonstante"), L"2");
    EXPECT_EQ(RegistryText(L"Federkonstante"), L"100");
    // The sign is kept apart from the amount: the -2 typed above is stored as the text 2 with
    // ERichtung 1, while the positive weight deflection has GRichtung 0.
    EXPECT_EQ(RegistryText(L"EAuslenkung"), L"2");
    EXPECT_EQ(RegistryDword(L"Anhaengung"), 1u);
    EXPECT_EQ(RegistryDword(L"GRichtung"), 0u);
    EXPECT_EQ(RegistryDword(L"ERichtung"), 1u);
    EXPECT_EQ(RegistryDword(L"MasterFolgen"), 1u);
    // And they read back to the same bits.
    EXPECT_EQ(StoredFloat("GAuslenkung"), 9.80665f);
    EXPECT_EQ(StoredFloat("Federkonstante"), 100.0f);
}

TEST_F(WindowsHost, OkWithMissingParametersStaysOpen) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    desktop::MessageBoxSeen box;
    HWND settings = nullptr;
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(dialog, nullptr);
        settings = dialog;
        // A zero deflection leaves the spring constant as it was.
        Enter(user, dialog, IDC_WEIGHT_DEFLECTION, "0");
        // Deriving the constant would mean dividing by the deflection just entered, so the old
        // value is left standing.
        EXPECT_EQ(user.Text(dialog, IDC_SPRING_CONSTANT), "980.665");
        // With deflection and spring constant both zero, the mass alone does not determine the
        // spring. That is the state OK has to refuse.
        user.TypeText(dialog, IDC_SPRING_CONSTANT, "0");
        user.Click(dialog, IDOK);
        box = user.WaitForMessageBox(kErrorCaption);
        user.Answer(box);
        // Still open; the failed OK stored what it had, as magnitudes.
        EXPECT_TRUE(::IsWindowVisible(dialog));
        EXPECT_EQ(user.Text(dialog, IDC_WEIGHT_DEFLECTION), "0 cm");
        EXPECT_EQ(RegistryText(L"Gewicht"), L"1");
        EXPECT_EQ(RegistryText(L"GAuslenkung"), L"0");
        EXPECT_EQ(RegistryText(L"Federkonstante"), L"0");
        // A spring constant completes the set; Enter in the field closes.
        user.TypeText(dialog, IDC_SPRING_CONSTANT, "100");
        // Enter does the work of the OK button without the field being left first. The missing
        // deflection is completed on the way, 9.80665 / 100 = 0.0980665 m, as the stored values
        // show below.
        user.PressKey(VK_RETURN);
    });
    EXPECT_EQ(box.text, "More spring parameters needed !");
    EXPECT_EQ(box.owner, settings);
    EXPECT_EQ(box.icon, desktop::SystemIcon(IDI_ERROR));
    ASSERT_EQ(result, 1);
    EXPECT_EQ(RegistryText(L"GAuslenkung"), L"9.80665");
    EXPECT_EQ(RegistryText(L"Federkonstante"), L"100");
    // The second OK signed the completed deflection for a model standing at
    // the bottom: the worked example's spring, the other way up.
    simhost::Model& twin = project().AddModel("Twin");
    fixture::AddSpring(twin, 1);
    ParameterSet bottom = fixture::WorkedExample(twin);
    bottom.attachTop = 0;
    bottom.weightDeflection = -bottom.weightDeflection;
    HProgressBar* bar = nullptr;
    ASSERT_EQ(GenerateKeyframes(bottom, bar), 1);
    // Two models without keys would pass the comparisons that follow, so the command must first be
    // shown to have written some.
    ASSERT_GT(KeyCount(model), 0u);
    EXPECT_EQ(KeyCount(model), KeyCount(twin));
    for (const auto& bone : twin.Bones()) {
        const std::vector<simhost::Key> got = Keys(model, bone->GetName());
        const std::vector<simhost::Key> want = Keys(twin, bone->GetName());
        ASSERT_EQ(got.size(), want.size()) << bone->Name();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tick, want[i].tick) << bone->Name() << " frame " << i;
            EXPECT_EQ(got[i].y, want[i].y) << bone->Name() << " frame " << i;
        }
    }
}

TEST_F(WindowsHost, ExtraDeflectionFollowsAtOnce) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    const std::vector<std::uint32_t> negative = ModuleBitmap(IDB_ARROW_NEGATIVE);
    const std::vector<std::uint32_t> positive = ModuleBitmap(IDB_ARROW_POSITIVE);
    ASSERT_FALSE(negative.empty());
    // If both arrows looked alike, the checks below could not tell which one is shown.
    ASSERT_NE(negative, positive);
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(dialog, nullptr);
        // Typed without leaving the field, so what is checked next must have followed from the
        // change of the text itself.
        user.TypeText(dialog, IDC_EXTRA_DEFLECTION, "-2");
        EXPECT_TRUE(user.IsEnabled(dialog, IDC_CONSIDER_WEIGHT));
        EXPECT_EQ(Pixels(user.Picture(dialog, IDC_EXTRA_ARROW)), negative);
        EXPECT_EQ(Pixels(user.Picture(dialog, IDC_WEIGHT_ARROW)), positive);
        // The tick is taken away so that its return can be seen later. Typing 0 disables the box
        // at once, and leaving the field ticks it again.
        user.Click(dialog, IDC_CONSIDER_WEIGHT);
        EXPECT_EQ(user.Check(dialog, IDC_CONSIDER_WEIGHT), BST_UNCHECKED);
        user.TypeText(dialog, IDC_EXTRA_DEFLECTION, "0");
        EXPECT_FALSE(user.IsEnabled(dialog, IDC_CONSIDER_WEIGHT));
        EXPECT_EQ(Pixels(user.Picture(dialog, IDC_EXTRA_ARROW)), positive);
        user.PressTab(dialog);
        EXPECT_EQ(user.Check(dialog, IDC_CONSIDER_WEIGHT), BST_CHECKED);
        // The check boxes switch the controls that depend on them.
        user.Click(dialog, IDC_STOP_AT_ENDTIME);
        EXPECT_TRUE(user.IsEnabled(dialog, IDC_END_TIME));
        user.Click(dialog, IDC_STOP_AT_ENDTIME);
        EXPECT_FALSE(user.IsEnabled(dialog, IDC_END_TIME));
        user.Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(WindowsHost, ChosenSpringFromTheList) {
    simhost::Model& model = NewModel();
    for (unsigned n = 1; n <= 3; ++n)
        fixture::AddSpring(model, n);
    const int result = RunCommand(model, [&](User& user) {
        HWND dialog = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(dialog, nullptr);
        HWND list = ::GetDlgItem(dialog, IDC_MASTER_LIST);
        EXPECT_TRUE(user.IsEnabled(dialog, IDC_MASTER_LIST));
        EXPECT_TRUE(user.IsEnabled(dialog, IDC_ALL_SPRINGS_SAME));
        EXPECT_EQ(::SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
        user.SelectItem(dialog, IDC_MASTER_LIST, 2);
        EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
        // The list counts from 0, so item 2 is the third spring.
        EXPECT_EQ(user.Text(dialog, IDC_MASTER_LIST), "FMaster_3");
        // "all springs same parameter" switches the choice off and on.
        user.Click(dialog, IDC_ALL_SPRINGS_SAME);
        EXPECT_FALSE(user.IsEnabled(dialog, IDC_MASTER_LIST));
        EXPECT_FALSE(user.IsEnabled(dialog, IDC_SPRING_SELECT_LABEL));
        user.Click(dialog, IDC_ALL_SPRINGS_SAME);
        EXPECT_TRUE(user.IsEnabled(dialog, IDC_MASTER_LIST));
        user.Click(dialog, IDOK);
    });
    ASSERT_EQ(result, 1);
    // Only the chosen spring bounces.
    EXPECT_EQ(Keys(model, "FS_0001_1").size(), 0u);
    EXPECT_EQ(Keys(model, "FS_0001_2").size(), 0u);
    // The other two springs must have no keys at all, so this one has to show real motion, more
    // than a start and an end.
    EXPECT_GT(Keys(model, "FS_0001_3").size(), 2u);
}

TEST_F(WindowsHost, AboutBoxOverTheSettings) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    HWND settings = nullptr;
    HWND about = nullptr;
    const int result = RunCommand(model, [&](User& user) {
        settings = user.WaitForDialog(kSettingsCaption);
        ASSERT_NE(settings, nullptr);
        // Changed but not yet left, so the comparison after the About box also covers an entry the
        // user was in the middle of.
        user.TypeText(settings, IDC_DAMPING, "3");
        const Look before = LookAt(user, settings, kSettingsControls);
        user.Click(settings, IDC_ABOUT);
        about = user.WaitForDialog(kAboutCaption);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(::GetWindow(about, GW_OWNER), settings);
        // Modality is nested here: the About box disables the settings dialog, which in its turn
        // has the host's window disabled.
        EXPECT_FALSE(::IsWindowEnabled(settings));
        EXPECT_EQ(user.Text(about, IDC_ABOUT_NAME), "Vibrel.hxt");
        EXPECT_EQ(user.Text(about, IDC_ABOUT_VERSION), kVibrelVersion);
        EXPECT_EQ(user.Text(about, IDC_ABOUT_AUTHOR), "Vibrel team");
        Screenshot(about, L"about");
        user.Click(about, IDC_SEND_EMAIL);
        user.Click(about, IDC_CHECK_UPDATE);
        user.Click(about, IDOK);
        EXPECT_FALSE(::IsWindow(about));
        EXPECT_TRUE(::IsWindowEnabled(settings));
        // Back in the settings, every entry as it was.
        EXPECT_EQ(LookAt(user, settings, kSettingsControls), before);
        user.Click(settings, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    // SetUp emptied the host's list of launch requests, so it holds what was asked for during this
    // test, where the e-mail and update buttons were clicked once each.
    fixture::ExpectAboutBoxLaunches(simhost::GetLaunchRequests(), mainWindow, about);
}

}  // namespace
