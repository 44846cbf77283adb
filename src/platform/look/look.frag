// The looks of the displayed frame, shared by the window (OpenGL 2.1 or
// ES 2) and the page (WebGL), so that both look alike. GLSL ES 1.00; each
// host puts its #version line in front of this text, and "#define
// LOOK_CRT" for the CRT look.
//
// The frame arrives as the VGA held it: 320x200 palette indices (a
// LUMINANCE texture, index / 255) and the DAC's 256 colours (a 256x1 RGBA
// texture, 6-bit components widened to 8). Both are sampled with NEAREST
// and CLAMP_TO_EDGE; the colours are mixed here, after the lookup.
//
// Sharp: every source pixel a block of whole output pixels, blended only on
// the seam rows and columns where the picture's scale is not whole: the
// rule the window's software scaler uses (nearest-neighbour by the integer
// part of the scale, then linear across each seam).
//
// CRT: what a VGA monitor of the time showed. Mode 13h double-scans its 200
// rows to 400 lines: each line a beam whose height grows with its
// brightness, dark gaps between; a light three-column aperture mask over
// the screen's own pixels; a little glow from the neighbouring pixels. The
// beam is mixed in linear light and the result is turned back to the
// display's gamma. No curvature.
#ifdef GL_ES
precision mediump float;
#endif

uniform sampler2D u_index;    // 320x200 palette indices
uniform sampler2D u_palette;  // 256x1, the DAC's colours
uniform vec2 u_source;        // the frame's size: 320, 200
uniform vec2 u_output;        // the picture's size on the screen, in pixels
varying vec2 v_uv;

// The colour of source pixel `cell` (whole coordinates), kept in the frame.
vec3 Texel(vec2 cell) {
  vec2 uv = (clamp(cell, vec2(0.0), u_source - 1.0) + 0.5) / u_source;
  float index = texture2D(u_index, uv).r * 255.0;
  return texture2D(u_palette, vec2((floor(index + 0.5) + 0.5) / 256.0, 0.5)).rgb;
}

// How far from source pixel i towards i + 1 the output pixel at x falls
// (x in source pixels, whole numbers at pixel centres), for a picture scaled
// by `scale`: 0 or 1 inside a block, a ramp at a seam, as when the frame is
// widened by whole factors and then scaled linearly to fit.
vec2 SeamBlend(vec2 x, vec2 i, vec2 scale) {
  return clamp((x - i - 0.5) * scale + 0.5, 0.0, 1.0);
}

#ifndef LOOK_CRT

vec3 Sharp() {
  vec2 scale = max(floor(u_output / u_source), vec2(1.0));
  vec2 x = v_uv * u_source - 0.5;
  vec2 i = floor(x);
  vec2 f = SeamBlend(x, i, scale);
  vec3 top = mix(Texel(i), Texel(i + vec2(1.0, 0.0)), f.x);
  vec3 bottom = mix(Texel(i + vec2(0.0, 1.0)), Texel(i + vec2(1.0, 1.0)), f.x);
  return mix(top, bottom, f.y);
}

#else

vec3 Linear(vec3 c) { return c * c; }  // gamma 2 in, close to the tube's 2.2

// One source row as the beam draws it at x: neighbours blended over a third
// of a pixel, as the beam's spot spreads, in linear light.
vec3 Beam(float x, float row) {
  float i = floor(x - 0.5);
  float f = smoothstep(0.33, 0.67, x - 0.5 - i);
  return mix(Linear(Texel(vec2(i, row))), Linear(Texel(vec2(i + 1.0, row))), f);
}

vec3 Crt() {
  vec2 pos = v_uv * u_source;
  float line = pos.y * 2.0;  // 400 lines: line n shows source row n / 2
  float n = floor(line);
  float row = floor(n * 0.5);
  float d = line - n - 0.5;  // from the line's centre, -0.5..0.5

  vec3 c = Beam(pos.x, row);
  // The beam's height grows with its brightness: thin dark lines, fat bright
  // ones; the gain keeps a line's mean light near the pixel's own.
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  float width = mix(0.22, 0.38, sqrt(luma));
  float beam = exp(-0.5 * d * d / (width * width));
  c *= beam * (0.40 / width);

  // Glow: a little of the neighbouring pixels' light.
  vec3 glow = Beam(pos.x - 1.5, row) + Beam(pos.x + 1.5, row) +
              Beam(pos.x, row - 1.0) + Beam(pos.x, row + 1.0);
  c += glow * 0.03;

  // A light aperture mask: the screen's columns in red, green, blue turn.
  float column = mod(floor(gl_FragCoord.x), 3.0);
  vec3 mask = vec3(0.86);
  if (column < 0.5) mask.r = 1.0;
  else if (column < 1.5) mask.g = 1.0;
  else mask.b = 1.0;
  c *= mask * 1.08;

  return sqrt(clamp(c, 0.0, 1.0));
}

#endif

void main() {
#ifdef LOOK_CRT
  gl_FragColor = vec4(Crt(), 1.0);
#else
  gl_FragColor = vec4(Sharp(), 1.0);
#endif
}
