/*
 * Declares two wizard screens and a lookup of the NT version.
 */
#pragma once
#include <cstdint>

void ShowWelcomeScreen();
void ShowFinishScreen();
int32_t GetNtVersionClass();
