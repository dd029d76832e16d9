// Small DOM helpers. Text from files (names, messages) only ever goes in through
// textContent: el() takes it as the text argument, never as markup.

export function el(tag, props = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(props)) {
        if (value === undefined || value === null || value === false)
            continue;
        if (key === 'class')
            node.className = value;
        else if (key === 'text')
            node.textContent = String(value);
        else if (key === 'dataset')
            Object.assign(node.dataset, value);
        else if (key.startsWith('on'))
            node.addEventListener(key.slice(2), value);
        else if (value === true)
            node.setAttribute(key, '');
        else
            node.setAttribute(key, String(value));
    }
    for (const child of children) {
        if (child === undefined || child === null || child === false)
            continue;
        node.append(typeof child === 'string' ? document.createTextNode(child) : child);
    }
    return node;
}

export function $(selector, root = document) {
    return root.querySelector(selector);
}

export function clear(node) {
    node.replaceChildren();
    return node;
}

// "12,345 bytes", "6 pictures": a count with its noun.
export function counted(n, noun) {
    return `${n.toLocaleString('en')} ${noun}${n === 1 ? '' : 's'}`;
}

export function hex2(v) {
    return v.toString(16).padStart(2, '0');
}

export function colourText([r, g, b]) {
    return `#${hex2(r)}${hex2(g)}${hex2(b)}`;
}

// A name as the file list gives it: a string, or {"bytes": "HEX"} when it is not UTF-8.
export function nameText(name) {
    if (typeof name === 'string')
        return name;
    if (name && typeof name.bytes === 'string')
        return `<bytes ${name.bytes}>`;
    return String(name);
}
