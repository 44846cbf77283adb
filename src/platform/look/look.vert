// The picture's rectangle, drawn by the window (OpenGL 2.1 or ES 2) and the
// page (WebGL). Written in GLSL ES 1.00; each host puts its own #version
// line (and, on desktop GL, empty precision words) in front of this text.
attribute vec2 a_position;  // corner of the picture's rectangle, clip space
attribute vec2 a_uv;        // the same corner over the 320x200 frame, 0..1, top row at 0
varying vec2 v_uv;

void main() {
  v_uv = a_uv;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
