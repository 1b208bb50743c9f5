#include "shell.h"

#include "console/console.h"
#include "dialog_answers.h"
#include "window_control.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

std::vector<c_driver> drivers;
c_visualizer visualizer;

void set_scene_state()
{
    static const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 0.15f};
    static const GLfloat shininess[] = {100.0f};
    static const GLfloat light_position[] = {0.5f, 0.5f, 1.0f, 0.0f};
    static const GLfloat fog_colour[] = {0.0f, 0.0f, 0.0f, 1.0f};

    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    glLightfv(GL_LIGHT0, GL_POSITION, light_position);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_FOG);

    glFogfv(GL_FOG_COLOR, fog_colour);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 0.05f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
}

void setup()
{
    set_scene_state();

    drivers.push_back(c_driver());
    drivers[0].init_sound();

    // Channels join one by one, each choosing its device right away; none is
    // started before the list is complete, since appending may move them.
    for (std::size_t index = 0;; ++index) {
        drivers[index].choose_record_driver();
        // Channels given beforehand are all there is: no question.
        if (preset_answers.channels > 0) {
            if (index + 1 >= static_cast<std::size_t>(preset_answers.channels))
                break;
            drivers.push_back(c_driver());
            continue;
        }
        std::printf("===============================================================\n");
        std::fflush(stdout);
        std::printf("Press d to get another input device, any other key to continue\n");
        std::fflush(stdout);
        std::printf("===============================================================\n");
        std::fflush(stdout);
        if (console_read_key() != 'd')
            break;
        drivers.push_back(c_driver());
    }

    // The library records from one current device at a time: each channel's
    // device is selected immediately before its own capture starts. Their
    // waits for first data share one limit.
    start_first_data_clock();
    for (c_driver& channel : drivers) {
        channel.set_record_driver();
        channel.start_capture();
    }
    end_first_data_clock();
}

void on_display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 1.0, 10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    visualizer.draw(drivers[0]);
    glutSwapBuffers();
}

void on_reshape(int width, int height)
{
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void on_idle()
{
    // Every channel is kept in step and metered; GLUT folds the repeated
    // redisplay requests into one frame.
    for (c_driver& channel : drivers) {
        channel.correct_latency();
        channel.update_level(channel.get_channel());
        if (!frame_settings.all_meters)
            channel.print_vu();
        glutPostRedisplay();
    }
    if (frame_settings.all_meters)
        print_all_meters();
    pace_frame();
}

void stop_all_drivers()
{
    if (!exit_waits_for_keys()) {
        for (c_driver& channel : drivers)
            channel.release_capture();
        return;
    }
    for (std::size_t k = 0; k < drivers.size(); ++k) {
        prompt_for_stop_key(k);
        drivers[k].stop_capture();
    }
}
