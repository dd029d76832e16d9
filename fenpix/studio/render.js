// Index bytes and a palette into a canvas, one canvas pixel per picture pixel; the
// page scales canvases with CSS (whole numbers, image-rendering: pixelated).

// marked: an index whose pixels stand out (the others are dimmed), or -1.
export function drawIndexed(canvas, picture, colours, marked = -1) {
    const {width, height, data} = picture;
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    const image = ctx.createImageData(width, height);
    const out = image.data;
    for (let i = 0; i < data.length; ++i) {
        const c = colours[data[i]] || [0, 0, 0];
        const o = i * 4;
        if (marked >= 0 && data[i] !== marked) {
            out[o] = c[0] >> 2;
            out[o + 1] = c[1] >> 2;
            out[o + 2] = c[2] >> 2;
        } else {
            out[o] = c[0];
            out[o + 1] = c[1];
            out[o + 2] = c[2];
        }
        out[o + 3] = 255;
    }
    ctx.putImageData(image, 0, 0);
}

export function bitmapOf(picture, colours) {
    const canvas = document.createElement('canvas');
    drawIndexed(canvas, picture, colours);
    return canvas;
}

export function setScaledSize(node, width, height, zoom) {
    node.style.width = `${width * zoom}px`;
    node.style.height = `${height * zoom}px`;
}

// A base64 PNG (as the dry run returns it) into a canvas, without a data: URL,
// which the page's Content-Security-Policy does not allow.
export async function drawBase64Png(canvas, base64) {
    const bitmap = await createImageBitmap(new Blob([base64Bytes(base64)], {type: 'image/png'}));
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, bitmap.width, bitmap.height);
    ctx.drawImage(bitmap, 0, 0);
    bitmap.close();
}

export function base64Bytes(base64) {
    return Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
}
