#include "running/consoledecoder.h"

#include <windows.h>

std::unique_ptr<ConsoleDecoder> consoleDecoder()
{
    // cmd and the console programs write the OEM code page (850, 437, 932, ...), not the ANSI one.
    const UINT codePage = GetOEMCP();
    if (codePage == CP_UTF8)
        return utf8Decoder();
    std::bitset<256> leadBytes;
    CPINFO info;
    if (GetCPInfo(codePage, &info)) {
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
            for (int byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte)
                leadBytes.set(byte);
        }
    }
    return codePageDecoder(leadBytes, [codePage](QByteArrayView bytes) {
        // Fails, giving a null string, on a byte sequence that is not valid in the code page.
        const int size =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
        if (size <= 0)
            return QString();
        QString text(size, Qt::Uninitialized);
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                            reinterpret_cast<wchar_t *>(text.data()), size);
        return text;
    });
}
