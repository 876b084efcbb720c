// Scripting.Dictionary: keys in insertion order, looked up through a hash of
// their normalised form. Numbers compare by value (1 and 1.0 are one key, "1"
// another); in text mode string keys ignore letter case.
#include "scripthost/vbscript/native_object.h"
#include "scripthost/vbscript/reference_cycles.h"
#include "scripthost/vbscript/run_limits.h"
#include "scripthost/vbscript/script_objects.h"

#include <cctype>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace wdl::vbs {

using namespace automation;

namespace {

class Dictionary : public NativeObject, public ValueHolder {
  public:
    Dictionary() : NativeObject("Dictionary") {
        // Add normalises the key once and raises 457 before storing anything when an equal key
        // exists, so a failed Add leaves the dictionary unchanged; in text mode, Add "a" followed
        // by Add "A" fails.
        Func("Add", [this](Args& a) {
            NeedArgs(a, 2);
            std::string k = keyOf(a[0]);
            if (index_.count(k)) Raise(457);
            insert(k, a[0], a[1]);
            return Value();
        });
        Func("Exists", [this](Args& a) {
            NeedArgs(a, 1);
            // Exists only looks the key up; unlike reading Item, it never inserts.
            return Value(index_.count(keyOf(a[0])) != 0);
        });
        Indexed(
            "Item",
            [this](Args& a) {
                NeedArgs(a, 1);
                std::string k = keyOf(a[0]);
                auto it = index_.find(k);
                // Reading a missing key adds it with an empty item, as scripts expect.
                if (it == index_.end()) return insert(k, a[0], Value());
                return entries_[it->second].item;
            },
            [this](Args& a) {
                // Assigning to a missing key appends a new entry; assigning to an existing one
                // replaces only the item, keeping its position and the key as first written.
                NeedArgs(a, 2);
                std::string k = keyOf(a[0]);
                auto it = index_.find(k);
                if (it == index_.end())
                    insert(k, a[0], a[1]);
                else
                    setItem(entries_[it->second], a[1]);
                return Value();
            },
            true);
        // Key can only be assigned: reading it raises 445, and assigning renames an existing key
        // in place.
        Indexed(
            "Key", [](Args&) -> Value { Raise(445); },
            [this](Args& a) {
                NeedArgs(a, 2);
                auto it = index_.find(keyOf(a[0]));
                // The new normalised key is checked while the old one is still indexed, so in text
                // mode renaming "a" to "A" also raises 457.
                if (it == index_.end()) Raise(32811);
                std::string nk = keyOf(a[1]);
                if (index_.count(nk)) Raise(457);
                // Nothing changes until both checks pass; the entry keeps its position and only
                // its index slot moves to the new normalised key.
                size_t pos = it->second;
                index_.erase(it);
                entries_[pos].key = a[1];
                entries_[pos].norm = nk;
                index_[nk] = pos;
                return Value();
            });
        Func("Items", [this](Args&) {
            std::vector<Value> v;
            for (const Entry& e : entries_)
                v.push_back(e.item);
            return Value(SafeArray::Vector(std::move(v)));
        });
        Func("Keys", [this](Args&) {
            std::vector<Value> v;
            for (const Entry& e : entries_)
                v.push_back(e.key);
            return Value(SafeArray::Vector(std::move(v)));
        });
        Func("Remove", [this](Args& a) {
            NeedArgs(a, 1);
            auto it = index_.find(keyOf(a[0]));
            if (it == index_.end()) Raise(32811);
            size_t pos = it->second;
            // The charge is taken back before erase, while the entry still exists to be measured.
            charge_.add(-entryBytes(entries_[pos]));
            // Erasing shifts every later entry down one place, which leaves their stored positions
            // stale, so the whole index is rebuilt.
            entries_.erase(entries_.begin() + long(pos));
            reindex();
            return Value();
        });
        Func("RemoveAll", [this](Args&) {
            charge_.clear();
            entries_.clear();
            index_.clear();
            return Value();
        });
        Prop("Count", [this] { return Value(int32_t(entries_.size())); });
        Prop(
            "CompareMode", [this] { return Value(int32_t(mode_)); },
            [this](const Value& v) {
                // Stored norms were built under the current mode, so the mode changes only while
                // empty; negative raises 5, 0 gives binary and any positive value gives text
                // compare, so 2 reads back as kTextCompare.
                int32_t m = ToLong(v);
                if (m < 0 || !entries_.empty()) Raise(5);
                mode_ = m == 0 ? kBinaryCompare : kTextCompare;
            });
    }

    // For Each over a dictionary yields its keys in insertion order.
    HRESULT Enumerate(std::vector<Variant>& items) override {
        items.clear();
        for (const Entry& e : entries_)
            items.push_back(e.key);
        return S_OK;
    }

    void ForEachValue(void (*visit)(const Value&, void*), void* context) const override {
        for (const Entry& e : entries_) {
            visit(e.key, context);
            visit(e.item, context);
        }
    }

    // Entries, index and charge are emptied together, so no charge remains for values the
    // dictionary no longer holds.
    void TakeValues(std::vector<Value>& out) override {
        for (Entry& e : entries_) {
            out.push_back(std::move(e.key));
            out.push_back(std::move(e.item));
        }
        entries_.clear();
        index_.clear();
        charge_.clear();
    }

  private:
    struct Entry {
        Value key, item;
        std::string norm;
    };

    std::string keyOf(const Value& k0) const {
        if (k0.isArray()) Raise(13);
        if (k0.isObject()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "o:%p", static_cast<void*>(k0.dispatch().get()));
            return buf;
        }
        const Value& k = k0;
        switch (k.type()) {
        case VT_EMPTY:
            return "e:";
        case VT_NULL:
            return "z:";
        case VT_BSTR: {
            std::string s = k.str();
            if (mode_ == kTextCompare)
                for (char& c : s)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
            return "s:" + s;
        }
        default: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "n:%.17g", ToDouble(k));
            return buf;
        }
        }
    }

    // The index takes the size before push_back, which is the position of the entry about to be
    // appended; the item is returned for the missing-key read of Item.
    Value insert(const std::string& norm, const Value& key, const Value& item) {
        Entry e{key, item, norm};
        charge_.add(entryBytes(e));
        index_[norm] = entries_.size();
        entries_.push_back(std::move(e));
        return item;
    }

    void setItem(Entry& e, const Value& item) {
        charge_.add(ValueBytes(item) - ValueBytes(e.item));
        e.item = item;
    }

    // What an item costs: the entry, its place in the index, its texts.
    static int64_t entryBytes(const Entry& e) {
        // For a norm "s:ab" this is sizeof(Entry) + 64 + 8 + the item's bytes.
        return int64_t(sizeof(Entry)) + 64 + 2 * int64_t(e.norm.size()) + ValueBytes(e.item);
    }

    void reindex() {
        index_.clear();
        for (size_t i = 0; i < entries_.size(); ++i)
            index_[entries_[i].norm] = i;
    }

    // entries_ holds insertion order; index_ maps each norm to its position in entries_, one slot
    // per entry.
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
    int mode_ = kBinaryCompare;
    MemoryCharge charge_; // the items against the budget of the script that made them
};

} // namespace

DispatchPtr NewDictionary() {
    auto d = std::make_shared<Dictionary>();
    // The dictionary is registered with the current run before the script receives it.
    RegisterWithRun(*d, d);
    return d;
}

} // namespace wdl::vbs
