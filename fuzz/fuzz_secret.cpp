// Stored secrets come from the registry, which anyone with access to the hive can edit: the
// decipherer and the hex reader must survive any text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/secret_cipher.h"
#include "config/text_helpers.h"
#include "platform/case_fold.h"

[[noreturn]] static void Fail(int line) {
    std::fprintf(stderr, "fuzz_secret: check at line %d failed\n", line);
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string plain = DecryptSecret(text);
    if (!IsEncipheredSecret(text) || text.size() > kMaxSecretText) {
        if (plain != text) {
            Fail(__LINE__);
        }
    } else {
        // Whole blocks are deciphered (never longer than half the digits); anything else is kept.
        const size_t digits = text.size() - kSecretMarker.size();
        const bool wholeBlocks = digits % 16 == 0;
        if (wholeBlocks ? plain.size() > digits / 2 : plain != text) {
            Fail(__LINE__);
        }
    }
    // Whatever fits the clear-text limit must survive a round trip up to its first NUL.
    if (size < 64) {
        const std::string expected = text.substr(0, text.find('\0'));
        if (DecryptSecret(EncryptSecret(text)) != expected) {
            Fail(__LINE__);
        }
    }

    std::string bytes = text;
    HexToBytes(bytes);
    if (bytes.size() != size / 2) {
        Fail(__LINE__);
    }
    if (IsHexText(text) && size % 2 == 0) {
        BytesToHex(bytes);
        if (bytes != UpperCase(text)) {
            Fail(__LINE__);
        }
    }
    return 0;
}
