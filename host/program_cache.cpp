/*
 * Shares linked GL programs between users with the same context and the same shader text, by
 * reference count. A user calls Acquire first and, on null, links a program and hands it to
 * Insert; either way it holds one reference, which it gives back through Release. One mutex guards
 * the list and the counts.
 */
#include "host/program_cache.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "host/gl.h"

namespace ffglex {

struct ProgramCache::Entry {
    void* context = nullptr;
    std::string key;
    GLuint program = 0;
    int references = 0;
};

namespace {

// Lives for the whole process: instances of other contexts may still hold entries while the
// library unloads, so the list is never destroyed.
struct CacheList {
    std::mutex mutex;
    std::vector<ProgramCache::Entry*> entries;
};

CacheList& List() {
    static CacheList* list = new CacheList();
    return *list;
}

}  // namespace

// The separators keep the stage boundary in the key: without them "ab" with "c" would equal "a"
// with "bc".
std::string ProgramCache::MakeKey(const std::string& vertex, const std::string& fragment) {
    std::string key;
    key.reserve(vertex.size() + fragment.size() + 3);
    key += vertex;
    key += '\x01';
    key += '\x01';  // no geometry stage
    key += fragment;
    key += '\x01';  // no transform-feedback varyings
    return key;
}

ProgramCache::Entry* ProgramCache::Acquire(void* context, const std::string& key) {
    CacheList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (Entry* entry : list.entries) {
        // glIsProgram asks the current context, so the context passed in should be the current
        // one. It comes last, after the cheaper tests, and skips an entry whose program is gone.
        if (entry->context == context && entry->key == key && glIsProgram(entry->program)) {
            entry->references += 1;
            return entry;
        }
    }
    return nullptr;
}

// Does no lookup, so trying Acquire first is what avoids a second entry for the same key. The
// first reference belongs to the caller.
ProgramCache::Entry* ProgramCache::Insert(void* context, std::string key, unsigned int program) {
    auto entry = std::make_unique<Entry>();
    entry->context = context;
    entry->key = std::move(key);
    entry->program = program;
    entry->references = 1;
    CacheList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    // The unique_ptr still owns the entry here, so it is freed if push_back throws.
    list.entries.push_back(entry.get());
    return entry.release();
}

void ProgramCache::Release(Entry* entry) {
    if (!entry) {
        return;
    }
    CacheList& list = List();
    GLuint toDelete = 0;
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        entry->references -= 1;
        if (entry->references > 0) {
            return;
        }
        // Removed under the lock at count 0, so no Acquire can pick up the entry while it is being
        // destroyed.
        list.entries.erase(std::remove(list.entries.begin(), list.entries.end(), entry),
                           list.entries.end());
        toDelete = entry->program;
    }
    if (toDelete != 0 && glIsProgram(toDelete)) {
        glDeleteProgram(toDelete);
    }
    delete entry;
}

// Needs no lock while the caller holds a reference: the program is set before the entry joins the
// list and stays the same.
unsigned int ProgramCache::ProgramOf(const Entry* entry) {
    return entry ? entry->program : 0;
}

std::size_t ProgramCache::EntryCount() {
    CacheList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    return list.entries.size();
}

std::vector<std::string> ProgramCache::Keys() {
    CacheList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    std::vector<std::string> keys;
    for (const Entry* entry : list.entries) {
        keys.push_back(entry->key);
    }
    return keys;
}

int ProgramCache::References(unsigned int program, void* context) {
    CacheList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (const Entry* entry : list.entries) {
        // Program names can repeat across contexts that do not share objects, so the number alone
        // does not identify an entry.
        if (entry->program == program && entry->context == context) {
            return entry->references;
        }
    }
    return 0;
}

}  // namespace ffglex
