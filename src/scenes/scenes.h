// The scene entries the driver calls, in the order it calls them.
#pragma once

#include <cstdint>

void TitleScene();
void WobbleScene(int32_t duration);
void TunnelOneScene(const char* picture, int32_t duration);
void MaskScene(int32_t duration);
void TunnelTwoScene(const char* picture, int32_t duration);
void LightScene(int32_t duration);
