// A library that makes the calls the GL entry-point check must refuse: one OpenGL 4.5 function
// (through GLEW, as the plugin calls everything after 1.1) and two the core profile removed.
// Never loaded; only its imports are looked at.
#include <GL/glew.h>

extern "C" __attribute__((visibility("default"))) unsigned int PlantedCalls() {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glBegin(GL_TRIANGLES);
    glEnd();
    return texture;
}
