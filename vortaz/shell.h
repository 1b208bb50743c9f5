#ifndef VORTAZ_SHELL_H
#define VORTAZ_SHELL_H

#include "c_driver.h"
#include "c_visualizer.h"

#include <vector>

// The two globals of the program, built in this order before main: the
// channels (channel 0 is drawn and owns the sound system) and the scene.
extern std::vector<c_driver> drivers;
extern c_visualizer visualizer;

// Fixed material, light and fog state; runs once with the identity on the
// model-view matrix, so the light stays put in eye space while the scene
// turns.
void set_scene_state();

void setup();
void on_display();
void on_reshape(int width, int height);
void on_idle();
void stop_all_drivers();

#endif
