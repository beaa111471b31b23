#pragma once
// The text of OpenSSL's error queue, for the display texts of the world
// link, the world server and its certificates. Every one of them links
// libcrypto, which is why this lives here rather than beside one of them.
#include <string>

namespace duskmoor::protocol {

// The first error queued on this thread as OpenSSL's text, or `fallback`
// when the queue is empty. The queue is cleared either way, so a later
// failure never reports an earlier one's cause.
std::string openssl_error_text(const char* fallback);

}  // namespace duskmoor::protocol
