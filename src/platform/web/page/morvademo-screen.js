// The picture: the screen as the program hands it over (palette indices and
// the DAC's colours; 320x200, text mode 640x400) drawn at 4:3 in its box.
// On WebGL it goes through the window's own shader (src/platform/look/,
// embedded at build time as morvademo-look.js) in the sharp or the CRT
// look; the text screen always in the sharp one, its 400 rows being the
// host's own rendering rather than a double-scanned mode. Without WebGL a
// 2D canvas draws the sharp look: whole-factor enlargement without
// blending, then a linear blend the rest of the way.
import { lookVertex, lookFragment } from './morvademo-look.js';

let view = null;
let box = null;
let gl = null;
let context2d = null;
let contextOpened = false;
const programs = {};
let indexTexture = null;
let paletteTexture = null;
let source = { width: 0, height: 0 };
let look = 'sharp';
let lastPicture = null;  // the 2D path's picture (a canvas)

function compile(type, text) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, text);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
  return shader;
}

function program(name) {
  if (programs[name]) return programs[name];
  const prefix = '#version 100\n' + (name === 'crt' ? '#define LOOK_CRT\n' : '');
  const made = gl.createProgram();
  gl.attachShader(made, compile(gl.VERTEX_SHADER, prefix + lookVertex));
  gl.attachShader(made, compile(gl.FRAGMENT_SHADER, prefix + lookFragment));
  gl.bindAttribLocation(made, 0, 'a_position');
  gl.bindAttribLocation(made, 1, 'a_uv');
  gl.linkProgram(made);
  if (!gl.getProgramParameter(made, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(made));
  programs[name] = made;
  return made;
}

function texture() {
  const made = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, made);
  for (const [key, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                              [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, key, value);
  return made;
}

function openWebGl() {
  gl = view.getContext('webgl', { alpha: false, antialias: false, depth: false, preserveDrawingBuffer: true });
  if (!gl) return false;
  try {
    program('sharp');  // the CRT look's compiles when it is first shown
  } catch (error) {
    console.warn('morvademo: the WebGL look does not compile here, a 2D canvas draws instead:', error.message);
    gl = null;
    return false;
  }
  // The picture's rectangle fills the canvas, which fitView keeps at 4:3.
  const corners = new Float32Array([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, corners, gl.STATIC_DRAW);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
  gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  indexTexture = texture();
  paletteTexture = texture();
  return true;
}

// The CRT program, or the sharp one where it does not compile here.
function lookProgram() {
  if (look !== 'crt' || source.width !== 320) return program('sharp');
  try {
    return program('crt');
  } catch (error) {
    console.warn('morvademo: the CRT look does not compile here:', error.message);
    look = 'sharp';
    return program('sharp');
  }
}

function drawWebGl() {
  if (source.width === 0) return;
  const made = lookProgram();
  gl.viewport(0, 0, view.width, view.height);
  gl.useProgram(made);
  gl.activeTexture(gl.TEXTURE0);
  gl.bindTexture(gl.TEXTURE_2D, indexTexture);
  gl.activeTexture(gl.TEXTURE1);
  gl.bindTexture(gl.TEXTURE_2D, paletteTexture);
  gl.uniform1i(gl.getUniformLocation(made, 'u_index'), 0);
  gl.uniform1i(gl.getUniformLocation(made, 'u_palette'), 1);
  gl.uniform2f(gl.getUniformLocation(made, 'u_source'), source.width, source.height);
  gl.uniform2f(gl.getUniformLocation(made, 'u_output'), view.width, view.height);
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
}

const enlarged = document.createElement('canvas');
function draw2d() {
  if (!lastPicture) return;
  const fx = Math.max(1, Math.floor(view.width / lastPicture.width));
  const fy = Math.max(1, Math.floor(view.height / lastPicture.height));
  if (enlarged.width !== lastPicture.width * fx || enlarged.height !== lastPicture.height * fy) {
    enlarged.width = lastPicture.width * fx;
    enlarged.height = lastPicture.height * fy;
  }
  const e = enlarged.getContext('2d');
  e.imageSmoothingEnabled = false;
  e.drawImage(lastPicture, 0, 0, enlarged.width, enlarged.height);
  context2d.imageSmoothingEnabled = true;
  context2d.imageSmoothingQuality = 'low';
  context2d.drawImage(enlarged, 0, 0, view.width, view.height);
}

function draw() {
  if (gl) drawWebGl(); else if (context2d) draw2d();
}

// The canvas follows its box (the window, full screen): the largest 4:3
// rectangle in it, in device pixels.
export function fitView() {
  const ratio = window.devicePixelRatio || 1;
  const rect = box.getBoundingClientRect();
  let width = rect.width, height = rect.height;
  if (width * 3 > height * 4) width = height * 4 / 3; else height = width * 3 / 4;
  width = Math.max(1, Math.floor(width)), height = Math.max(1, Math.floor(height));
  view.style.width = width + 'px';
  view.style.height = height + 'px';
  view.width = Math.max(1, Math.round(width * ratio));
  view.height = Math.max(1, Math.round(height * ratio));
  draw();
}

// The canvas in its box. Its drawing context (WebGL, or a 2D canvas where
// that does not open) is opened now, or with `later` at the first picture
// or question about it: a virtual run shows no picture, and then does not
// wait for the context's start-up.
export function openScreen(canvas, container, { later = false } = {}) {
  view = canvas;
  box = container;
  if (!later) openContext();
  new ResizeObserver(fitView).observe(box);
  fitView();
}

function openContext() {
  if (contextOpened) return;
  contextOpened = true;
  if (!openWebGl()) context2d = view.getContext('2d', { alpha: false });
}

// A picture from the program: `indices` width x height, `palette` 256 RGB
// entries of 8 bits. The views are the program's memory: used at once.
export function presentScreen(indices, width, height, palette) {
  openContext();
  if (gl) {
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, indexTexture);
    if (source.width !== width || source.height !== height)
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, width, height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, indices);
    else
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.LUMINANCE, gl.UNSIGNED_BYTE, indices);
    const rgba = new Uint8Array(1024);
    for (let i = 0; i < 256; ++i) {
      rgba[i * 4] = palette[i * 3];
      rgba[i * 4 + 1] = palette[i * 3 + 1];
      rgba[i * 4 + 2] = palette[i * 3 + 2];
      rgba[i * 4 + 3] = 255;
    }
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, paletteTexture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
  } else {
    if (!lastPicture) lastPicture = document.createElement('canvas');
    if (lastPicture.width !== width || lastPicture.height !== height) {
      lastPicture.width = width;
      lastPicture.height = height;
    }
    const image = new ImageData(width, height);
    const out = new Uint32Array(image.data.buffer);
    const colours = new Uint32Array(256);
    for (let i = 0; i < 256; ++i)
      colours[i] = palette[i * 3] | palette[i * 3 + 1] << 8 | palette[i * 3 + 2] << 16 | 0xFF000000;
    for (let i = 0; i < width * height; ++i) out[i] = colours[indices[i]];
    lastPicture.getContext('2d').putImageData(image, 0, 0);
  }
  source = { width, height };
  draw();
}

export function setLook(name) {
  look = name === 'crt' ? 'crt' : 'sharp';
  draw();
  return look;
}

export function currentLook() {
  return look;
}

// The drawing's path ('webgl' or '2d') and, for the tests and the figures,
// the mean brightness of each row of the canvas as drawn now.
export function screenPath() {
  openContext();
  return gl ? 'webgl' : '2d';
}

export function rowMeans() {
  openContext();
  if (!gl) return [];
  draw();
  const pixels = new Uint8Array(view.width * view.height * 4);
  gl.readPixels(0, 0, view.width, view.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  const means = [];
  for (let y = view.height - 1; y >= 0; --y) {
    let sum = 0;
    for (let x = 0; x < view.width; ++x) sum += pixels[(y * view.width + x) * 4 + 1];
    means.push(sum / view.width);
  }
  return means;
}

// The picture at 1600x1200 in the look on screen, as a PNG (the 4:3
// screenshot when the CRT look is on).
export function lookShot() {
  openContext();
  if (!gl || look !== 'crt' || source.width !== 320) return Promise.resolve(null);
  const width = view.width, height = view.height;
  const styleWidth = view.style.width, styleHeight = view.style.height;
  view.width = 1600;
  view.height = 1200;
  draw();
  const shot = new Promise((resolve) => view.toBlob(resolve, 'image/png'));
  return shot.then((blob) => {
    view.width = width;
    view.height = height;
    view.style.width = styleWidth;
    view.style.height = styleHeight;
    draw();
    return blob;
  });
}
