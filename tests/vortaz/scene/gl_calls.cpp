/*
 * Wrappers that the linker puts in place of the GL, GLU and GLUT functions, with __real_ names
 * leading to the library. A typical wrapper hands its name and arguments to note, then calls the
 * real function if forwarding is on. Between glNewList and glEndList, note stores calls in that
 * list instead of the log, and glCallList replays them into the log. All state is global, so a
 * test sets the switches and calls reset before it draws.
 */
#include "gl_calls.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <map>

namespace gl_calls {

std::vector<gl_call> log;
// Gates the log and spectrum_reads, but not what is stored in display lists.
bool recording = true;
bool forwarding = false;
bool capture_swaps = false;
std::vector<frame_image> swapped;
// The size read back for each captured swap, so it has to agree with the window's.
int frame_width = 640;
int frame_height = 512;
std::function<bool(double, int)> sphere_filter;
std::vector<int> spectrum_reads;
std::function<void(const std::string&)> observer;

// Clears results and hooks only. The switches and frame size keep their values, and compiled lists
// stay, so a list id obtained before a reset can still be called after it.
void reset()
{
    log.clear();
    spectrum_reads.clear();
    swapped.clear();
    sphere_filter = nullptr;
    observer = nullptr;
}

// A call inside a display list counts once for each glCallList that replays it, and not when it is
// compiled.
long count(const std::string& name)
{
    long n = 0;
    for (const gl_call& c : log)
        n += c.name == name;
    return n;
}

std::vector<gl_call> named(const std::string& name)
{
    std::vector<gl_call> out;
    for (const gl_call& c : log)
        if (c.name == name)
            out.push_back(c);
    return out;
}

// The calls compiled into each display list (by its id), and the list
// being compiled (0: none). Lists made without forwarding get ids of their
// own.
static std::map<unsigned, std::vector<gl_call>> lists;
static unsigned compiling = 0;
static unsigned next_own_list = 1000;

// The list being compiled comes first, even with recording off, because a later glCallList needs
// its contents. Such calls reach neither the log nor the observer until they are replayed.
static void note(const char* name, std::vector<double> args = {})
{
    if (compiling) {
        lists[compiling].push_back(gl_call{name, std::move(args)});
        return;
    }
    if (!recording)
        return;
    log.push_back(gl_call{name, std::move(args)});
    // Told after the entry is stored, so the observer finds the call at the end of the log.
    if (observer)
        observer(log.back().name);
}

} // namespace gl_calls

using gl_calls::forwarding;
using gl_calls::note;

extern "C" {

// The linker matches these by name alone, so each signature has to agree with the library's. A
// function added here also needs its own --wrap option.
void __real_glPushMatrix();
void __real_glPopMatrix();
void __real_glRotatef(GLfloat, GLfloat, GLfloat, GLfloat);
void __real_glTranslatef(GLfloat, GLfloat, GLfloat);
void __real_glScalef(GLfloat, GLfloat, GLfloat);
void __real_glMaterialfv(GLenum, GLenum, const GLfloat*);
void __real_glEnable(GLenum);
void __real_glDisable(GLenum);
void __real_glDepthMask(GLboolean);
void __real_glBlendFunc(GLenum, GLenum);
void __real_glClear(GLbitfield);
void __real_glLoadIdentity();
void __real_glMatrixMode(GLenum);
void __real_glViewport(GLint, GLint, GLsizei, GLsizei);
void __real_gluLookAt(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble,
                      GLdouble);
void __real_gluPerspective(GLdouble, GLdouble, GLdouble, GLdouble);
void __real_glutSolidSphere(double, GLint, GLint);
void __real_glutSwapBuffers();
void __real_glutPostRedisplay();
GLuint __real_glGenLists(GLsizei);
void __real_glNewList(GLuint, GLenum);
void __real_glEndList();
void __real_glCallList(GLuint);

GLuint __wrap_glGenLists(GLsizei range)
{
    if (forwarding)
        return __real_glGenLists(range);
    // Reserves a run of ids as GL does: a first request for 3 lists returns 1000, and the next one
    // 1003.
    const GLuint first = gl_calls::next_own_list;
    gl_calls::next_own_list += unsigned(range);
    return first;
}

void __wrap_glNewList(GLuint list, GLenum mode)
{
    // Compiling an id again replaces its old contents, as in GL.
    gl_calls::lists[list].clear();
    gl_calls::compiling = list;
    if (forwarding)
        __real_glNewList(list, mode);
}

void __wrap_glEndList()
{
    gl_calls::compiling = 0;
    if (forwarding)
        __real_glEndList();
}

// Logs the list's calls as if made here; forwarded only when the sphere
// filter lets all its spheres through.
void __wrap_glCallList(GLuint list)
{
    bool drawn = true;
    for (const gl_call& c : gl_calls::lists[list]) {
        // The replayed calls are logged, not glCallList itself, so the log reads the same with or
        // without lists.
        note(c.name.c_str(), c.args);
        if (c.name == "glutSolidSphere" && gl_calls::sphere_filter)
            drawn = drawn && gl_calls::sphere_filter(c.args[0], int(c.args[1]));
    }
    // A refused sphere drops the whole real list, including any state changes compiled with it.
    if (forwarding && drawn)
        __real_glCallList(list);
}

void __wrap_glPushMatrix()
{
    note("glPushMatrix");
    if (forwarding)
        __real_glPushMatrix();
}

void __wrap_glPopMatrix()
{
    note("glPopMatrix");
    if (forwarding)
        __real_glPopMatrix();
}

// Arguments are kept as doubles widened from float, so 0.1f is logged as about 0.1000000015 and
// should be compared with the float value.
void __wrap_glRotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z)
{
    note("glRotatef", {a, x, y, z});
    if (forwarding)
        __real_glRotatef(a, x, y, z);
}

void __wrap_glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    note("glTranslatef", {x, y, z});
    if (forwarding)
        __real_glTranslatef(x, y, z);
}

void __wrap_glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    note("glScalef", {x, y, z});
    if (forwarding)
        __real_glScalef(x, y, z);
}

void __wrap_glMaterialfv(GLenum face, GLenum pname, const GLfloat* v)
{
    std::vector<double> args{double(face), double(pname)};
    // Shininess points to a single float, and reading four would run past it. The log entry thus
    // has 3 arguments for shininess and 6 otherwise: face, pname, then the values.
    int n = (pname == GL_SHININESS) ? 1 : 4;
    for (int k = 0; k < n; ++k)
        args.push_back(v[k]);
    note("glMaterialfv", std::move(args));
    if (forwarding)
        __real_glMaterialfv(face, pname, v);
}

// Enum values are small integers that a double holds exactly, so tests can compare them with ==.
void __wrap_glEnable(GLenum cap)
{
    note("glEnable", {double(cap)});
    if (forwarding)
        __real_glEnable(cap);
}

void __wrap_glDisable(GLenum cap)
{
    note("glDisable", {double(cap)});
    if (forwarding)
        __real_glDisable(cap);
}

void __wrap_glDepthMask(GLboolean flag)
{
    note("glDepthMask", {double(flag)});
    if (forwarding)
        __real_glDepthMask(flag);
}

void __wrap_glBlendFunc(GLenum s, GLenum d)
{
    note("glBlendFunc", {double(s), double(d)});
    if (forwarding)
        __real_glBlendFunc(s, d);
}

// The combined bits are logged as one number: colour and depth together, 0x4100, appear as 16640.
void __wrap_glClear(GLbitfield mask)
{
    note("glClear", {double(mask)});
    if (forwarding)
        __real_glClear(mask);
}

void __wrap_glLoadIdentity()
{
    note("glLoadIdentity");
    if (forwarding)
        __real_glLoadIdentity();
}

void __wrap_glMatrixMode(GLenum mode)
{
    note("glMatrixMode", {double(mode)});
    if (forwarding)
        __real_glMatrixMode(mode);
}

void __wrap_glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    note("glViewport", {double(x), double(y), double(w), double(h)});
    if (forwarding)
        __real_glViewport(x, y, w, h);
}

void __wrap_gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
                      GLdouble ux, GLdouble uy, GLdouble uz)
{
    note("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
    if (forwarding)
        __real_gluLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}

void __wrap_gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble znear, GLdouble zfar)
{
    note("gluPerspective", {fovy, aspect, znear, zfar});
    if (forwarding)
        __real_gluPerspective(fovy, aspect, znear, zfar);
}

void __wrap_glutSolidSphere(double radius, GLint slices, GLint stacks)
{
    // Compiled into a list, the sphere is filtered where the list is called.
    const bool compiled = gl_calls::compiling != 0;
    // Noted before the filter is asked, so the log shows every sphere requested, drawn or not.
    note("glutSolidSphere", {radius, double(slices), double(stacks)});
    if (forwarding && (compiled || !gl_calls::sphere_filter || gl_calls::sphere_filter(radius, slices)))
        __real_glutSolidSphere(radius, slices, stacks);
}

void __wrap_glutSwapBuffers()
{
    note("glutSwapBuffers");
    // Without forwarding there may be no GL context, so nothing below may run.
    if (!forwarding)
        return;
    if (gl_calls::capture_swaps) {
        // The back buffer, not the screen: without a window manager the
        // window sits partly off screen, and the front buffer is the previous
        // frame's.
        glFinish();
        glReadBuffer(GL_BACK);
        gl_calls::swapped.push_back(read_gl_frame(gl_calls::frame_width, gl_calls::frame_height));
    }
    // Comes last, because the back buffer's contents are undefined after a swap.
    __real_glutSwapBuffers();
}

// c_driver::get_spectrum(int), counted to show that the scene reads every
// value anew where it uses it.
float __real__ZN8c_driver12get_spectrumEi(void* channel, int index);
// Wrapped by its mangled name, with the object pointer as an explicit first argument. It calls the
// real function whatever forwarding says, since the scene needs the value, and its reads go to
// spectrum_reads rather than the log.
float __wrap__ZN8c_driver12get_spectrumEi(void* channel, int index)
{
    if (gl_calls::recording)
        gl_calls::spectrum_reads.push_back(index);
    return __real__ZN8c_driver12get_spectrumEi(channel, index);
}

// With forwarding off the request is only logged, and no new frame is scheduled.
void __wrap_glutPostRedisplay()
{
    note("glutPostRedisplay");
    if (forwarding)
        __real_glutPostRedisplay();
}

} // extern "C"
