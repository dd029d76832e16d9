// The palette as a 16 x 16 swatch: hovering a cell names its index and colour,
// clicking it marks that index's pixels in the picture (click again: unmark).
import {$, colourText, el} from './dom.js';

let cells = [];
let colours = [];
let marked = -1;
let onMark = () => {};

function describe(index) {
    const c = colours[index];
    return c ? `index ${index}: ${colourText(c)} (${c.join(', ')})` : `index ${index}`;
}

export function initSwatch(markChanged) {
    onMark = markChanged;
    const box = $('#pv-swatch');
    for (let i = 0; i < 256; ++i) {
        const cell = el('div', {class: 'cell', dataset: {index: i}});
        box.append(cell);
        cells.push(cell);
    }
    box.addEventListener('pointerover', (e) => {
        const index = e.target.dataset?.index;
        if (index !== undefined)
            $('#pv-swatch-readout').textContent = describe(Number(index));
    });
    box.addEventListener('pointerleave', () => {
        $('#pv-swatch-readout').textContent = marked >= 0 ? `marked: ${describe(marked)}` : '\u00a0';
    });
    box.addEventListener('click', (e) => {
        const index = e.target.dataset?.index;
        if (index !== undefined)
            setMarked(Number(index) === marked ? -1 : Number(index));
    });
}

export function setMarked(index) {
    if (marked >= 0)
        cells[marked].classList.remove('marked');
    marked = index;
    if (marked >= 0)
        cells[marked].classList.add('marked');
    $('#pv-swatch-readout').textContent = marked >= 0 ? `marked: ${describe(marked)}` : '\u00a0';
    onMark(marked);
}

export function markedIndex() {
    return marked;
}

// The palette's colours, and which indices the picture uses.
export function showSwatch(palette, pixels) {
    colours = palette;
    const used = new Uint8Array(256);
    for (const v of pixels)
        used[v] = 1;
    for (let i = 0; i < 256; ++i) {
        const c = colours[i] || [0, 0, 0];
        cells[i].style.backgroundColor = `rgb(${c[0]}, ${c[1]}, ${c[2]})`;
        cells[i].classList.toggle('used', used[i] === 1);
        cells[i].title = `${i}${used[i] ? '' : ' (not in this picture)'}`;
    }
}
