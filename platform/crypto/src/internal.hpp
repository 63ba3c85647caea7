#pragma once
// What the files of platform_crypto share and nothing outside them needs.

namespace platform::crypto {

// libsodium must be initialised once before use; cheap after the first call.
void ensure_sodium();

}  // namespace platform::crypto
