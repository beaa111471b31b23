/*
 * Keeps an Object's members in one vector sorted by key and gives Value its number conversions and
 * member lookup. lower() finds a key by binary search, and set, find and erase all rely on it, so
 * they are right only while members_ is sorted with unique keys. set inserts at the place that
 * keeps this order, from_unsorted creates it by sorting and folding repeats, and from_sorted
 * depends on its caller for it.
 */
#include "protocol/value.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace duskmoor {

namespace {
// First member whose key is not less than `key`: the match if there is one, otherwise the place to
// insert it. Callers still have to test for end() and compare the key.
template <class Members>
auto lower(Members& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
}
}  // namespace

// Goes through set, so a repeated key ends with its last value.
Object::Object(std::initializer_list<Member> members) {
  for (const auto& m : members) set(m.first, m.second);
}

void Object::set(std::string key, Value value) {
  auto it = lower(members_, key);
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    members_.emplace(it, std::move(key), std::move(value));
  }
}

const Value* Object::find(std::string_view key) const {
  auto it = lower(members_, key);
  return (it != members_.end() && it->first == key) ? &it->second : nullptr;
}

Value* Object::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Object*>(this)->find(key));
}

bool Object::erase(std::string_view key) {
  auto it = lower(members_, key);
  if (it == members_.end() || it->first != key) return false;
  members_.erase(it);
  return true;
}

Object Object::from_unsorted(std::vector<Member> members) {
  // Stable, so among equal keys the original order survives and the last is
  // kept. Objects are mostly small: insertion sort there avoids the buffer
  // std::stable_sort allocates.
  const auto less = [](const Member& a, const Member& b) { return a.first < b.first; };
  if (members.size() <= 24) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      std::size_t j = i;
      // Equal keys do not count as less, so they are never moved past each other; the sort is
      // stable because of it.
      if (!less(members[j], members[j - 1])) continue;
      Member moving = std::move(members[j]);
      do {
        members[j] = std::move(members[j - 1]);
        --j;
      } while (j > 0 && less(moving, members[j - 1]));
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  bool unique = true;
  for (std::size_t i = 1; i < members.size() && unique; ++i) unique = members[i - 1].first != members[i].first;
  if (unique) {
    Object sorted;
    sorted.members_ = std::move(members);
    return sorted;
  }
  Object out;
  out.members_.reserve(members.size());
  for (auto& m : members) {
    // Equal keys are adjacent by now: a=1, a=2, b=3 becomes a=2, b=3, the later value overwriting
    // the kept one.
    if (!out.members_.empty() && out.members_.back().first == m.first) {
      out.members_.back().second = std::move(m.second);
    } else {
      out.members_.push_back(std::move(m));
    }
  }
  return out;
}

Object Object::from_sorted(std::vector<Member> members) {
  assert(std::adjacent_find(members.begin(), members.end(), [](const Member& a, const Member& b) {
           return !(a.first < b.first);
         }) == members.end());
  Object sorted;
  sorted.members_ = std::move(members);
  return sorted;
}

bool Object::operator==(const Object& other) const { return members_ == other.members_; }

double Value::as_number() const {
  switch (kind()) {
    case Kind::UInt: return static_cast<double>(as_uint());
    case Kind::Int: return static_cast<double>(as_negative());
    case Kind::Float: return as_float();
    default: return 0.0;
  }
}

bool Value::get_int64(std::int64_t& out) const {
  if (kind() == Kind::Int) {
    out = as_negative();
    return true;
  }
  // A UInt above 9223372036854775807 does not fit; the result is then false and `out` is left
  // untouched.
  if (kind() == Kind::UInt && as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(as_uint());
    return true;
  }
  return false;
}

const Value* Value::find(std::string_view key) const {
  return is_object() ? as_object().find(key) : nullptr;
}

Value* Value::find(std::string_view key) { return is_object() ? as_object().find(key) : nullptr; }

}  // namespace duskmoor
