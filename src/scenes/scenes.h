// The scene entries the driver calls, in the order it calls them, each in
// the namespace of its unit.
#pragma once

#include <cstdint>

namespace title {
void TitleScene();
}
namespace wobble {
void WobbleScene(int32_t duration);
}
namespace tunnel_one {
void TunnelOneScene(const char* picture, int32_t duration);
}
namespace mask {
void MaskScene(int32_t duration);
}
namespace tunnel_two {
void TunnelTwoScene(const char* picture, int32_t duration);
}
namespace light {
void LightScene(int32_t duration);
}
