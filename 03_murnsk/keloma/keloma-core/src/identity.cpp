#include "keloma_core/identity.hpp"

#include <ostream>

#include "format/cable.hpp"
#include "platform_record/hex.hpp"

namespace keloma_core::identity {

using platform::record::DecodeError;
using platform::record::Err;
using platform::record::Ok;
using platform::record::Reader;
using platform::record::Result;
using platform::record::Writer;

IdentityId IdentityId::from_public_key(const PublicKey32& public_key) {
    return IdentityId{format::cable::hash(public_key)};
}

Result<IdentityId, DecodeError> IdentityId::decode(Reader& r) {
    return IdentityId{PR_TRY(r.fixed<32>())};
}

std::string to_string(const IdentityId& id) {
    return platform::record::hex(std::span(id.bytes).first<6>()) + "…";
}

std::ostream& operator<<(std::ostream& os, const IdentityId& id) {
    return os << to_string(id);
}

Keypair::Keypair(platform::crypto::Ed25519Key key)
    : key_(std::move(key)), id_(IdentityId::from_public_key(key_.public_key())) {}

Keypair Keypair::from_seed(const Seed32& seed) {
    return Keypair(platform::crypto::Ed25519Key::from_seed(seed));
}

Result<void, KelomaError> verify_signature(const PublicKey32& public_key, ByteView message,
                                           const Signature64& signature) {
    switch (platform::crypto::ed25519_check(public_key, message, signature)) {
        case platform::crypto::Ed25519Verdict::Valid:
            return Ok{};
        case platform::crypto::Ed25519Verdict::KeyNotAPoint:
            return Err(KelomaError::InvalidPublicKey);
        case platform::crypto::Ed25519Verdict::BadSignature:
            break;
    }
    return Err(KelomaError::InvalidSignature);
}

void Identity::encode(Writer& w) const {
    w.index(static_cast<std::uint32_t>(kind));
    w.fixed(public_key);
    w.str(label);
}

Result<Identity, DecodeError> Identity::decode(Reader& r) {
    Identity out;
    out.kind = static_cast<IdentityKind>(PR_TRY(r.index(IDENTITY_KIND_COUNT)));
    out.public_key = PR_TRY(r.fixed<32>());
    out.label = PR_TRY(r.str());
    return out;
}

}  // namespace keloma_core::identity
