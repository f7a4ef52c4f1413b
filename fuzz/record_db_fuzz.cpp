// The record database under random sequences of operations, checked against
// a plain in-memory model: chains as lists of (reference, text), the index
// as an ordered set of (cut key, reference). After every flush, and after
// closing and opening the file again, everything the database gives back
// must be what the model holds. A chain walk may be left half-way and taken
// on after other changes: it must go on from where it stopped.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

constexpr int key_length = 20;
const char* const chain_names[] = {"file_chain", "second", "x"};

// Reads the fuzzer's bytes as a stream of small decisions.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : byte() % n; }
  // A string without byte 0, at most max bytes.
  std::string text(std::size_t max) {
    const std::size_t length = below(max + 1);
    std::string s;
    for (std::size_t i = 0; i < length && !empty(); ++i) {
      const std::uint8_t b = byte();
      s += char(b == 0 ? 'a' : b);
    }
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Entry {
  std::string key;  // already cut to key_length
  quill::RecordRef ref;
  bool operator<(const Entry& o) const {
    const int c = std::string_view(key).compare(o.key);  // char_traits<char>: unsigned bytes
    return c != 0 ? c < 0 : ref < o.ref;
  }
};

struct Model {
  std::map<std::string, std::vector<std::pair<quill::RecordRef, std::string>>> chains;
  std::set<std::string> chains_used;
  std::multiset<Entry> index;  // the same entry may be there twice
  std::set<quill::RecordRef> deleted;
  std::map<quill::RecordRef, long> appended_as;  // order of appending, over all chains
  long appends = 0;

  std::vector<quill::RecordRef> live_refs() const {
    std::vector<quill::RecordRef> refs;
    for (const auto& [name, records] : chains)
      for (const auto& r : records) refs.push_back(r.first);
    return refs;
  }
  std::string* text_of(quill::RecordRef ref) {
    for (auto& [name, records] : chains)
      for (auto& r : records)
        if (r.first == ref) return &r.second;
    return nullptr;
  }
};

std::string cut(std::string key) {
  if (key.size() > key_length) key.resize(key_length);
  return key;
}

// Whether the database holds exactly what the model holds.
#define check(ok)            \
  do {                       \
    if (!(ok)) return false; \
  } while (0)
bool matches(quill::RecordDatabase& db, int index, Model& model) {
  // Chains: every chain with records is listed; nothing never used is.
  std::set<std::string> listed;
  auto chains = db.list_chains();
  while (auto name = chains.next()) {
    check(model.chains_used.count(*name) == 1);
    check(listed.insert(*name).second);
  }
  for (const auto& [name, records] : model.chains) {
    if (!records.empty()) check(listed.count(name) == 1);
    auto walk = db.list_chain_records(name);
    if (!walk) {
      check(records.empty());
      continue;
    }
    for (const auto& [ref, text] : records) {
      const auto got = walk->next();
      check(got.has_value() && got->ref == ref && got->text == text);
      check(db.read_record(ref) == text);
    }
    check(!walk->next().has_value());
  }
  // The index, in order.
  auto it = model.index.begin();
  for (auto ref = db.first_key(index); ref; ref = db.next_key(index), ++it) {
    check(it != model.index.end());
    const auto [key, current] = db.current_key(index);
    check(current == *ref && it->ref == *ref && key == it->key);
  }
  check(it == model.index.end());
  check(db.database_statistics().records == double(model.live_refs().size()));
  return true;
}
#undef check

std::string database_path() {
  // In memory-backed /dev/shm when there is one: every flush syncs the file.
  static const std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static const std::string path =
      folder + "/quillery-record-db-fuzz-" + std::to_string(::getpid()) + ".db";
  return path;
}

void remove_database() {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    ::unlink((database_path() + suffix).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  remove_database();
  Bytes in(data, size);
  Model model;
  auto db = std::make_unique<quill::RecordDatabase>();
  db->create_database(database_path());
  int index = db->create_index("ndx", key_length, 4);
  db->flush_database();
  Model flushed = model;  // the state at the last flush

  std::optional<quill::ChainRecords> walk;  // a chain walk in progress
  std::string walk_chain;
  long walk_last = -1;  // appending order of the record it gave last
  bool stop = false;
  for (int steps = 0; !in.empty() && !stop && steps < 200; ++steps) {
    const auto refs = model.live_refs();
    switch (in.below(14)) {
      case 0:
      case 1: {
        const std::string chain = chain_names[in.below(3)];
        const std::string text = in.text(in.below(4) == 0 ? 3000 : 40);
        const quill::RecordRef ref = db->append_to_chain(chain, text);
        require(model.text_of(ref) == nullptr);
        model.deleted.erase(ref);  // a deleted record's number may be given out again
        model.chains[chain].push_back({ref, text});
        model.appended_as[ref] = model.appends++;
        model.chains_used.insert(chain);
        break;
      }
      case 2: {
        if (refs.empty()) break;
        const quill::RecordRef ref = refs[in.below(refs.size())];
        const std::string text = in.text(60);
        db->replace_record(ref, text);
        *model.text_of(ref) = text;
        break;
      }
      case 3: {
        if (refs.empty()) break;
        const quill::RecordRef ref = refs[in.below(refs.size())];
        for (auto& [name, records] : model.chains) {
          auto found = std::find_if(records.begin(), records.end(),
                                    [&](const auto& r) { return r.first == ref; });
          if (found == records.end()) continue;
          db->delete_record(name, ref);
          records.erase(found);
          model.deleted.insert(ref);
          break;
        }
        break;
      }
      case 4:
      case 5: {
        if (refs.empty()) break;
        const std::string key = in.text(26);
        const quill::RecordRef ref = refs[in.below(refs.size())];
        db->insert_key(index, key, ref);
        model.index.insert({cut(key), ref});
        break;
      }
      case 6: {
        if (model.index.empty()) break;
        auto entry = model.index.begin();
        std::advance(entry, long(in.below(model.index.size())));
        // The key given may be longer than the key length; it is cut too.
        db->delete_key(index, entry->key + (entry->key.size() == key_length ? "tail" : ""),
                       entry->ref);
        model.index.erase(entry);
        break;
      }
      case 7: {
        const std::string key = cut(in.text(22));
        const auto found = db->find_key(index, key);
        const auto first = model.index.lower_bound({key, 0});
        const bool present = first != model.index.end() && first->key == key;
        require(found.has_value() == present);
        if (found) require(model.index.count({key, *found}) >= 1);
        break;
      }
      case 8: {
        // Deleting an entry that is not there is a fatal error that changes
        // nothing; the program ends after it, so the run does too.
        const std::string key = in.text(8) + "\x01missing";
        try {
          db->delete_key(index, key, 7);
          require(false);
        } catch (const quill::PlatformError& e) {
          require(e.code() == quill::error::absent_entry);
        }
        stop = true;
        break;
      }
      case 9: {
        if (model.deleted.empty()) break;
        auto gone = model.deleted.begin();
        std::advance(gone, long(in.below(model.deleted.size())));
        // A deleted record is never read back as if it were there.
        try {
          (void)db->read_record(*gone);
          require(false);
        } catch (const quill::PlatformError&) {
        }
        stop = true;
        break;
      }
      case 10:
        db->flush_database();
        flushed = model;
        require(matches(*db, index, model));
        break;
      case 11:
        db->flush_database();
        flushed = model;
        walk.reset();
        db->close_database();
        db = std::make_unique<quill::RecordDatabase>();
        db->open_database(database_path());
        index = db->open_index("ndx");
        require(matches(*db, index, model));
        break;
      case 12: {
        // A chain walk starts; it is taken a step at a time below, with
        // any other operations in between.
        walk_chain = chain_names[in.below(3)];
        walk = db->list_chain_records(walk_chain);
        require(walk.has_value() == (model.chains_used.count(walk_chain) == 1));
        walk_last = -1;
        break;
      }
      case 13: {
        if (!walk) break;
        // The next record is the first still there that was appended after
        // the one given last, with its text as it is now.
        const auto got = walk->next();
        const std::pair<quill::RecordRef, std::string>* expected = nullptr;
        for (const auto& r : model.chains[walk_chain]) {
          if (model.appended_as[r.first] > walk_last) {
            expected = &r;
            break;
          }
        }
        require(got.has_value() == (expected != nullptr));
        if (got) {
          require(got->ref == expected->first && got->text == expected->second);
          walk_last = model.appended_as[got->ref];
        }
        break;
      }
    }
  }
  if (!stop) {
    db->flush_database();
    flushed = model;
    require(matches(*db, index, model));
  }
  // On disk: everything flushed, and after a fatal error either what was
  // done since the last flush or none of it, never a part.
  walk.reset();
  db.reset();
  db = std::make_unique<quill::RecordDatabase>();
  db->open_database(database_path());
  index = db->open_index("ndx");
  require(matches(*db, index, flushed) || (stop && matches(*db, index, model)));
  db.reset();
  remove_database();
  return 0;
}
