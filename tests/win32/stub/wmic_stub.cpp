// Stands in for wmic in the device-identity test: answers "cpu", "baseboard" and "diskdrive" with
// fixed values in wmic's own shape when its output is a pipe (UTF-16LE with a byte-order mark,
// blank-padded columns, "\r\r\n" line ends, two disks).

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4 || std::wstring(argv[2]) != L"get")
        return 44210; // wmic's answer to a query it does not know
    const std::wstring device = argv[1];
    std::wstring text;
    if (device == L"cpu")
        text = L"ProcessorId       \r\r\nBFEBFBFF000906EA  \r\r\n\r\r\n";
    else if (device == L"baseboard")
        text = L"SerialNumber    \r\r\n/7XK2Q13/CNWS2 \r\r\n\r\r\n";
    else if (device == L"diskdrive")
        text = L"SerialNumber          \r\r\nS4EWNX0R123456        \r\r\nWD-WX11A2345678        \r\r\n\r\r\n";
    else
        return 44210;
    const std::wstring output = L"\xFEFF" + text;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size() * sizeof(wchar_t)),
              &written, nullptr);
    return 0;
}
