/*
 * Passes the query calls straight to OpenGL and keeps nothing between them, so the names belong to
 * the caller. Each call needs the right context to be current.
 */
#include "framework/diagnostics/timestamp_queries.h"

#include "host/gl.h"

namespace orv {
namespace {

class GlQueries final : public TimestampQueries {
public:
    void Generate(int count, unsigned int* names) override { glGenQueries(count, names); }
    void Delete(int count, const unsigned int* names) override { glDeleteQueries(count, names); }
    void WriteTimestamp(unsigned int name) override { glQueryCounter(name, GL_TIMESTAMP); }
    bool ResultAvailable(unsigned int name) override {
        GLint available = GL_FALSE;
        glGetQueryObjectiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
        return available != GL_FALSE;
    }
    std::uint64_t Result(unsigned int name) override {
        // Read as 64 bits because a 32-bit count of nanoseconds would wrap after about 4.3
        // seconds.
        GLuint64 nanos = 0;
        glGetQueryObjectui64v(name, GL_QUERY_RESULT, &nanos);
        return nanos;
    }
};

}  // namespace

TimestampQueries& GlTimestampQueries() {
    static GlQueries queries;
    return queries;
}

}  // namespace orv
