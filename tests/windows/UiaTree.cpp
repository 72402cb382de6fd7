// SPDX-License-Identifier: GPL-3.0-or-later

// A small UI Automation client: lists the elements of a window, as a screen
// reader reaches them, through the flat client calls of uiautomationcore.dll.
//   UiaTree.exe <window title> [seconds to wait for the window]
// Prints one line per element, indented by depth: its control type, its name
// in quotes, "selected" when it is, and its value where it has one. Every
// call that fails is printed with its HRESULT, and the exit status says
// how far it got: 0 the tree, 2 no window, 3 a call missing from the DLL,
// 4 no node for the window, 5 a failure inside the tree, 6 a call that
// never returned (named, after a deadline only a hang reaches).
//
// MinGW-w64's headers declare none of these client calls (its
// uiautomationcoreapi.h has the provider's side, and compiles only as C), so
// the few that are needed are declared here from their documented signatures
// and taken from the DLL at run time: a missing one is reported by name
// rather than failing to load. Wine 8.0 knows neither the value nor the
// selection property; it answers them as not supported, and so prints none.

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <type_traits>

namespace
{

using UiaNode = struct UiaNodeOpaque*;

struct UiaCondition
{
    int conditionType;
};

struct UiaCacheRequest
{
    UiaCondition* viewCondition;
    int scope;
    int* properties;
    int propertyCount;
    int* patterns;
    int patternCount;
    int elementMode;
};

constexpr int conditionTrue = 0;
constexpr int treeScopeElement = 1;
constexpr int elementModeFull = 1;
constexpr int navigateNextSibling = 1;
constexpr int navigateFirstChild = 3;

constexpr int controlTypeProperty = 30003;
constexpr int nameProperty = 30005;
constexpr int valueProperty = 30045;
constexpr int rangeValueProperty = 30047;
constexpr int isSelectedProperty = 30079;
constexpr int toggleStateProperty = 30086;

// Far deeper and wider than the editor: only a navigation that loops reaches them.
constexpr int maxDepth = 40;
constexpr int maxElements = 2000;
constexpr DWORD callDeadline = 60000;

// The call under way and how many have returned, for the watchdog.
std::atomic<const char*> pendingCall { "" };
std::atomic<unsigned> returnedCalls { 0 };

template <typename Call>
auto watched (const char* name, Call&& call)
{
    pendingCall = name;
    const auto result = call();
    ++returnedCalls;
    return result;
}

struct Uia
{
    HRESULT (WINAPI* nodeFromHandle) (HWND, UiaNode*) = nullptr;
    HRESULT (WINAPI* getPropertyValue) (UiaNode, int, VARIANT*) = nullptr;
    HRESULT (WINAPI* navigate) (UiaNode, int, UiaCondition*, UiaCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
    HRESULT (WINAPI* nodeFromVariant) (VARIANT*, UiaNode*) = nullptr;
    BOOL (WINAPI* nodeRelease) (UiaNode) = nullptr;
};

// UI Automation's control type identifiers are 50000 onward, in this order.
const char* controlTypeName (int id)
{
    static const char* const names[] = {
        "Button",   "Calendar",  "CheckBox", "ComboBox",   "Edit",        "Hyperlink",   "Image",     "ListItem",
        "List",     "Menu",      "MenuBar",  "MenuItem",   "ProgressBar", "RadioButton", "ScrollBar", "Slider",
        "Spinner",  "StatusBar", "Tab",      "TabItem",    "Text",        "ToolBar",     "ToolTip",   "Tree",
        "TreeItem", "Custom",    "Group",    "Thumb",      "DataGrid",    "DataItem",    "Document",  "SplitButton",
        "Window",   "Pane",      "Header",   "HeaderItem", "Table",       "TitleBar",    "Separator"
    };
    const int index = id - 50000;
    return index >= 0 && index < int (sizeof (names) / sizeof (names[0])) ? names[index] : nullptr;
}

std::string utf8 (const wchar_t* text, int length)
{
    const int size = WideCharToMultiByte (CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result (size_t (size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte (CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

class Walker
{
public:
    explicit Walker (const Uia& uiaToUse)
        : uia (uiaToUse)
    {
    }

    void walk (UiaNode node, int depth)
    {
        print (node, depth);
        if (++elements >= maxElements || depth >= maxDepth)
        {
            fail ("the tree is deeper or wider than any window's", S_OK);
            return;
        }
        UiaNode child = step (node, navigateFirstChild);
        while (child != nullptr && elements < maxElements)
        {
            walk (child, depth + 1);
            UiaNode next = step (child, navigateNextSibling);
            uia.nodeRelease (child);
            child = next;
        }
        if (child != nullptr)
            uia.nodeRelease (child);
    }

    bool failed = false;

private:
    void fail (const char* what, HRESULT result)
    {
        std::printf ("! %s: HRESULT 0x%08lx\n", what, (unsigned long) result);
        failed = true;
    }

    // The node in the given direction, or none.
    UiaNode step (UiaNode node, int direction)
    {
        UiaCondition everything { conditionTrue };
        UiaCacheRequest request { &everything, treeScopeElement, nullptr, 0, nullptr, 0, elementModeFull };
        SAFEARRAY* found = nullptr;
        BSTR structure = nullptr;
        const HRESULT result =
            watched (direction == navigateFirstChild ? "UiaNavigate (first child)" : "UiaNavigate (next sibling)",
                     [&] { return uia.navigate (node, direction, &everything, &request, &found, &structure); });
        SysFreeString (structure);
        if (FAILED (result))
        {
            fail (direction == navigateFirstChild ? "UiaNavigate (first child)" : "UiaNavigate (next sibling)", result);
            return nullptr;
        }
        if (found == nullptr)
            return nullptr;

        // One row of one column: the node alone, no cached properties.
        LONG index[2] {};
        SafeArrayGetLBound (found, 1, &index[0]);
        SafeArrayGetLBound (found, 2, &index[1]);
        VARIANT element;
        VariantInit (&element);
        UiaNode next = nullptr;
        HRESULT got = SafeArrayGetElement (found, index, &element);
        if (SUCCEEDED (got))
            got = uia.nodeFromVariant (&element, &next);
        if (FAILED (got))
            fail ("UiaHUiaNodeFromVariant", got);
        // The node is the caller's now; the variant gives up its reference.
        if (next != nullptr)
            element.vt = VT_EMPTY;
        VariantClear (&element);
        SafeArrayDestroy (found);
        return next;
    }

    bool property (UiaNode node, int id, VARIANT* value, bool required)
    {
        VariantInit (value);
        const HRESULT result = watched ("UiaGetPropertyValue", [&] { return uia.getPropertyValue (node, id, value); });
        if (FAILED (result))
        {
            if (required)
                fail ("UiaGetPropertyValue", result);
            return false;
        }
        // VT_UNKNOWN is the reserved "not supported" value.
        return value->vt != VT_EMPTY && value->vt != VT_UNKNOWN;
    }

    void print (UiaNode node, int depth)
    {
        std::string line (size_t (depth) * 2, ' ');

        VARIANT value;
        if (property (node, controlTypeProperty, &value, true) && value.vt == VT_I4)
        {
            const char* name = controlTypeName (value.lVal);
            line += name != nullptr ? name : "ControlType" + std::to_string (value.lVal);
        }
        else
            line += "?";
        VariantClear (&value);

        line += " \"";
        if (property (node, nameProperty, &value, true) && value.vt == VT_BSTR)
            line += utf8 (value.bstrVal, int (SysStringLen (value.bstrVal)));
        line += "\"";
        VariantClear (&value);

        if (property (node, isSelectedProperty, &value, false) && value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE)
            line += " selected";
        VariantClear (&value);

        // A toggle button's state: 1 is on.
        if (property (node, toggleStateProperty, &value, false) && value.vt == VT_I4 && value.lVal == 1)
            line += " on";
        VariantClear (&value);

        if (property (node, valueProperty, &value, false) && value.vt == VT_BSTR)
            line += " value \"" + utf8 (value.bstrVal, int (SysStringLen (value.bstrVal))) + "\"";
        VariantClear (&value);

        if (property (node, rangeValueProperty, &value, false) && value.vt == VT_R8)
        {
            char number[32];
            std::snprintf (number, sizeof number, "%g", value.dblVal);
            line += std::string (" range ") + number;
        }
        VariantClear (&value);

        std::printf ("%s\n", line.c_str());
        std::fflush (stdout);
    }

    const Uia& uia;
    int elements = 0;
};

// The shown top-level window of that title: the app's hidden ones may share it.
HWND findWindow (const std::wstring& title)
{
    struct Search
    {
        const std::wstring& title;
        HWND found;
    } search { title, nullptr };
    EnumWindows (
        [] (HWND window, LPARAM context) -> BOOL
        {
            auto& search = *reinterpret_cast<Search*> (context);
            wchar_t text[256] {};
            GetWindowTextW (window, text, 256);
            if (IsWindowVisible (window) && search.title == text)
            {
                search.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&search));
    return search.found;
}

} // namespace

int main (int argc, char** argv)
{
    // Plain line ends, for the script that reads this.
    _setmode (_fileno (stdout), _O_BINARY);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: UiaTree.exe <window title> [seconds to wait]\n");
        return 1;
    }
    const std::string titleBytes = argv[1];
    std::wstring title (titleBytes.size(), L'\0');
    title.resize (size_t (MultiByteToWideChar (
        CP_UTF8, 0, titleBytes.data(), int (titleBytes.size()), title.data(), int (title.size()))));
    const DWORD wait = argc > 2 ? DWORD (std::atoi (argv[2])) * 1000 : 60000;

    HWND window = nullptr;
    for (const DWORD start = GetTickCount(); window == nullptr; Sleep (100))
    {
        window = findWindow (title);
        if (window == nullptr && GetTickCount() - start > wait)
        {
            std::printf ("! no window titled \"%s\"\n", titleBytes.c_str());
            return 2;
        }
    }

    HMODULE library = LoadLibraryW (L"uiautomationcore.dll");
    if (library == nullptr)
    {
        std::printf ("! uiautomationcore.dll does not load: error %lu\n", GetLastError());
        return 3;
    }
    Uia uia;
    bool complete = true;
    const auto take = [&] (auto& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (
            reinterpret_cast<void*> (GetProcAddress (library, name)));
        if (function == nullptr)
        {
            std::printf ("! uiautomationcore.dll has no %s\n", name);
            complete = false;
        }
    };
    take (uia.nodeFromHandle, "UiaNodeFromHandle");
    take (uia.getPropertyValue, "UiaGetPropertyValue");
    take (uia.navigate, "UiaNavigate");
    take (uia.nodeFromVariant, "UiaHUiaNodeFromVariant");
    take (uia.nodeRelease, "UiaNodeRelease");
    if (! complete)
        return 3;

    // The walk runs on a thread of its own, so that a call which never
    // returns is reported by name instead of hanging the caller.
    std::atomic<int> status { -1 };
    std::thread walk (
        [&]
        {
            CoInitializeEx (nullptr, COINIT_MULTITHREADED);
            UiaNode root = nullptr;
            const HRESULT result = watched ("UiaNodeFromHandle", [&] { return uia.nodeFromHandle (window, &root); });
            if (FAILED (result) || root == nullptr)
            {
                std::printf ("! UiaNodeFromHandle: HRESULT 0x%08lx\n", (unsigned long) result);
                status = 4;
                return;
            }
            Walker walker (uia);
            walker.walk (root, 0);
            uia.nodeRelease (root);
            CoUninitialize();
            status = walker.failed ? 5 : 0;
        });

    unsigned seen = returnedCalls;
    for (DWORD since = GetTickCount(); status < 0; Sleep (100))
    {
        if (returnedCalls != seen)
        {
            seen = returnedCalls;
            since = GetTickCount();
        }
        else if (GetTickCount() - since > callDeadline)
        {
            std::printf ("! %s has not returned after %lu s\n", pendingCall.load(), callDeadline / 1000);
            std::fflush (stdout);
            // The stuck thread cannot be joined; the process ends around it.
            TerminateProcess (GetCurrentProcess(), 6);
        }
    }
    walk.join();
    return status;
}
