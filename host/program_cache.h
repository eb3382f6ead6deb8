// Process-wide cache of linked GL programs, keyed by GL context and source text, so that
// instances in one context with identical shaders share one program. Entries are reference
// counted by the ShaderProgram objects that use them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ffglex {

class ProgramCache {
public:
    struct Entry;

    // The key of a program: vertex text, 0x01, geometry text (none), 0x01, fragment text, 0x01.
    static std::string MakeKey(const std::string& vertex, const std::string& fragment);

    // Finds a live entry of `context` and `key` and takes a reference to it; null when none.
    static Entry* Acquire(void* context, const std::string& key);

    // Adds a freshly linked program with one reference.
    static Entry* Insert(void* context, std::string key, unsigned int program);

    // Drops one reference; the last one deletes the program (when it is still a GL program in
    // the current context) and removes the entry.
    static void Release(Entry* entry);

    static unsigned int ProgramOf(const Entry* entry);

    // Inspection for tests.
    static std::size_t EntryCount();
    // The keys of every live entry, in the order they were made: the texts of every program
    // built so far that is still in use (the shader checks hand them to another compiler).
    static std::vector<std::string> Keys();
    static int References(unsigned int program, void* context);
};

}  // namespace ffglex
