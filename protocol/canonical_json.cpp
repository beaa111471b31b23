#include "protocol/canonical_json.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "protocol/float_text.hpp"

namespace duskmoor::protocol {

namespace {

// The text is written through a raw cursor into one buffer that is handed to
// the sink whenever it passes CHUNK bytes. Instead of asking for room before
// every byte, the writer checks the cursor once per array element, object
// member and closing bracket, and RESERVE bytes past CHUNK hold whatever is
// written between two checks: punctuation, a short key and a scalar, or one
// slice of a long text (at most 6 bytes per input byte, see TEXT_SLICE).
constexpr std::size_t CHUNK = std::size_t{64} << 10;
constexpr std::size_t TEXT_SLICE = 1024;
constexpr std::size_t RESERVE = 6 * TEXT_SLICE + 256;

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// Whether any byte of `w` is a control character, a quote or a backslash
// (the "has a byte less than n" and "has a zero byte" tricks).
inline bool word_needs_escape(std::uint64_t w) {
  const std::uint64_t control = (w - ONES * 0x20) & ~w;
  const std::uint64_t q = w ^ (ONES * '"');
  const std::uint64_t b = w ^ (ONES * '\\');
  const std::uint64_t quote = (q - ONES) & ~q;
  const std::uint64_t backslash = (b - ONES) & ~b;
  return ((control | quote | backslash) & HIGHS) != 0;
}

inline std::uint64_t load8(const char* s) {
  std::uint64_t w;
  std::memcpy(&w, s, 8);
  return w;
}

inline void store8(char* p, std::uint64_t w) { std::memcpy(p, &w, 8); }

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* unsigned_text(char* p, std::uint64_t v) {
  // Coordinates, variants and counts: nearly all below 1000.
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) {
    std::memcpy(p, DIGIT_PAIRS + 2 * v, 2);
    return p + 2;
  }
  if (v < 1000) {
    *p = static_cast<char>('0' + v / 100);
    std::memcpy(p + 1, DIGIT_PAIRS + 2 * (v % 100), 2);
    return p + 3;
  }
  return std::to_chars(p, p + 24, v).ptr;
}

// A quoted text of at most 16 bytes that needs no escape, followed by
// `suffix`, written in a few whole loads and stores; nullptr when the text is
// longer or needs an escape, and then nothing is written.
//
// Every std::string keeps at least 16 bytes of storage from data() on (its
// capacity is never below 15, plus the terminating zero), so one 16-byte load
// stays inside the string even when the text is shorter; the bytes past the
// text are masked off before they count and are overwritten after the store.
inline char* short_text(char* p, const std::string& s, char suffix) {
  const std::size_t n = s.size();
  if (n > 16 || s.capacity() < 15) return nullptr;
  const char* d = s.data();
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const unsigned flagged = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
  if ((flagged & ((1u << n) - 1)) != 0) return nullptr;
  p[0] = '"';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 1), v);
#else
  // Two words that overlap when n < 16; a shorter text is padded with spaces.
  std::uint64_t lo = ONES * ' ';
  std::uint64_t hi = lo;
  if (n >= 8) {
    lo = load8(d);
    hi = load8(d + n - 8);
  } else {
    std::memcpy(&lo, d, n);
  }
  if (word_needs_escape(lo) || word_needs_escape(hi)) return nullptr;
  p[0] = '"';
  store8(p + 1, lo);
  if (n >= 8) store8(p + 1 + n - 8, hi);
#endif
  p[n + 1] = '"';
  p[n + 2] = suffix;
  return p + n + (suffix != 0 ? 3 : 2);
}

class Writer {
 public:
  Writer(TextSink sink, void* context)
      : buffer_(new char[CHUNK + RESERVE]), limit_(buffer_.get() + CHUNK), sink_(sink), context_(context) {}

  void write(const Value& value) {
    char* p = value_text(buffer_.get(), value);
    flush(p);
  }

 private:
  char* flush(char* p) {
    if (p != buffer_.get()) sink_(context_, buffer_.get(), static_cast<std::size_t>(p - buffer_.get()));
    return buffer_.get();
  }
  char* check(char* p) { return p >= limit_ ? flush(p) : p; }

  // Integers and short texts are most of a map: they are written in place;
  // everything else goes through value_text.
  char* member_text(char* p, const Value& v) {
    if (v.kind() == Value::Kind::UInt) return unsigned_text(p, v.as_uint());
    if (v.kind() == Value::Kind::String) {
      if (char* q = short_text(p, v.as_string(), 0)) return q;
    }
    return value_text(p, v);
  }

  char* value_text(char* p, const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Null: std::memcpy(p, "null", 4); return p + 4;
      case Value::Kind::Bool:
        if (v.as_bool()) {
          std::memcpy(p, "true", 4);
          return p + 4;
        }
        std::memcpy(p, "false", 5);
        return p + 5;
      case Value::Kind::UInt: return unsigned_text(p, v.as_uint());
      case Value::Kind::Int: return std::to_chars(p, p + 24, v.as_negative()).ptr;
      case Value::Kind::Float: return float_text(p, v.as_float());
      case Value::Kind::String: {
        if (char* q = short_text(p, v.as_string(), 0)) return q;
        return escaped_text(p, v.as_string());
      }
      case Value::Kind::Array: return array_text(p, v.as_array());
      case Value::Kind::Object: return object_text(p, v.as_object());
    }
    return p;
  }

  static char* float_text(char* p, double v) {
    // Rare in documents: go through the shared float layout.
    std::string text;
    append_float_json(text, v);
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }

  // The general path: long texts and texts with escapes, in slices so that
  // the buffer can be handed on between them.
  char* escaped_text(char* p, std::string_view text) {
    *p++ = '"';
    for (std::size_t at = 0; at < text.size(); at += TEXT_SLICE) {
      p = check(p);
      p = escape_slice(p, text.substr(at, TEXT_SLICE));
    }
    *p++ = '"';
    return p;
  }

  static char* escape_slice(char* p, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
      // Clean runs go eight bytes at a time.
      while (end - s >= 8) {
        const std::uint64_t w = load8(s);
        if (word_needs_escape(w)) break;
        store8(p, w);
        p += 8;
        s += 8;
      }
      if (s == end) break;
      const auto c = static_cast<unsigned char>(*s++);
      if (c >= 0x20 && c != '"' && c != '\\') {
        *p++ = static_cast<char>(c);
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
          std::memcpy(p, "u00", 3);
          p[3] = HEX[c >> 4];
          p[4] = HEX[c & 15];
          p += 5;
      }
    }
    return p;
  }

  char* array_text(char* p, const Array& items) {
    *p++ = '[';
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
      // A map is long arrays of small objects spread over the heap: ask for
      // the members of a few elements ahead while writing this one.
      if (i + PREFETCH_AHEAD < n) prefetch(items[i + PREFETCH_AHEAD]);
      p = check(p);
      *p = ',';
      p += (i != 0);
      p = member_text(p, items[i]);
    }
    *p++ = ']';
    return check(p);
  }

  char* object_text(char* p, const Object& members) {
    *p++ = '{';
    bool first = true;
    for (const auto& [key, member] : members) {
      p = check(p);
      *p = ',';
      p += !first;
      first = false;
      if (char* q = short_text(p, key, ':')) {
        p = q;
      } else {
        p = escaped_text(p, key);
        *p++ = ':';
      }
      p = member_text(p, member);
    }
    *p++ = '}';
    return check(p);
  }

  static constexpr std::size_t PREFETCH_AHEAD = 4;

  static void prefetch(const Value& v) {
#if defined(__GNUC__) || defined(__clang__)
    if (v.is_object()) __builtin_prefetch(v.as_object().members().data());
#else
    (void)v;
#endif
  }

  std::unique_ptr<char[]> buffer_;
  char* limit_;
  TextSink sink_;
  void* context_;
};

}  // namespace

const std::size_t CANONICAL_PIECE_LIMIT = CHUNK + RESERVE;

void write_canonical(const Value& value, TextSink sink, void* context) {
  Writer writer(sink, context);
  writer.write(value);
}

}  // namespace duskmoor::protocol
