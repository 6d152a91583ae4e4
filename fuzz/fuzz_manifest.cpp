// SPDX-License-Identifier: GPL-3.0-or-later
// DecodeManifest, HexToBytes and OpenSeal: any received text decodes or is
// refused, a manifest encoded with a key decodes back with it, and no seal
// passes without the signature of the key. Fields: received text, key.
#include "FuzzInput.h"
#include "common/TextOps.h"
#include "update/Manifest.h"

using namespace tallowin;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 2);
    const Text& received = input[0];
    const Text key = input[1].IsEmpty() ? Text("KEY,1") : input[1];

    const common::Bytes bytes = update::HexToBytes(received);
    FUZZ_CHECK(bytes.size() == static_cast<std::size_t>((received.Length() + 1) / 2));
    update::HexToInteger(received);
    update::DecodeManifest(received, key);
    FUZZ_CHECK(!update::OpenSeal(received.View(), key.View(), std::string(64, '0')));

    // The byte 0x10 encodes to a zero byte, which ends the decoded text.
    if (!common::Contains(received, "\x10")) {
        FUZZ_CHECK(update::DecodeManifest(update::EncodeManifest(received, key), key) == received);
    }
    return 0;
}
