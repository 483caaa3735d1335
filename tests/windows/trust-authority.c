// Puts a certificate authority (a PEM file) into the Windows user's trusted roots, as a region's
// administrators hand their CA to the schools' computers.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <wincrypt.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    FILE* in = _wfopen(argv[1], L"rb");
    if (in == NULL) return 1;
    static char pem[65536];
    const size_t size = fread(pem, 1, sizeof pem - 1, in);
    fclose(in);
    BYTE der[16384];
    DWORD length = sizeof der;
    if (!CryptStringToBinaryA(pem, (DWORD)size, CRYPT_STRING_BASE64HEADER, der, &length, NULL, NULL))
        return 1;
    return CertAddEncodedCertificateToSystemStoreW(L"Root", der, length) ? 0 : 1;
}
