#include "command_line.h"
#include "console/console.h"
#include "shell.h"
#include "start_choices.h"
#include "window_control.h"

#include <GL/freeglut.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Before glutInit, which ends the program when there is no display.
    const command_line_result settings = read_settings(argc, argv);
    int status = answer_command_line(settings);
    if (status < 0)
        status = prepare_start(settings.start);
    if (status >= 0)
        return status;
    frame_settings.fps_cap = settings.fps_cap;
    frame_settings.all_meters = settings.all_meters;

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(640, 512);
    glutCreateWindow("---===VORTAZ: Live music visualiation===---");
    glutDisplayFunc(on_display);
    glutReshapeFunc(on_reshape);
    glutIdleFunc(on_idle);
    install_window_controls();

    setup();
    // The wait for first data may have left the terminal in key mode.
    console_end_polling();

    // Registered only now: ESC in the set-up dialogs ends the process
    // without stopping channels that never started. freeglut's default
    // close action calls exit(), which runs this hook.
    std::atexit(stop_all_drivers);
    glutMainLoop();
    return 0;
}
