// The print preview page: shows the previews, keeps the local server alive while the page is
// open, stores what the user types through the server, and tells the server when printing
// starts and ends and when the page goes away.
'use strict';

(function () {
  const PING_INTERVAL_MS = 1000;

  const status = document.getElementById('status');
  function showStatus(text) {
    status.textContent = text;
  }

  async function request(method, path, body) {
    const options = { method: method, headers: {} };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    const response = await fetch(path, options);
    if (!response.ok) throw new Error(method + ' ' + path + ': ' + response.status);
    return response;
  }

  // The previews are pictures, never markup of the page: nothing in the user's drawing can
  // run here.
  function showPlainPreviews() {
    for (const img of document.querySelectorAll('img.plain[data-svg]')) {
      img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(img.dataset.svg);
    }
  }

  function showLogo() {
    const logo = document.querySelector('.logo[data-src]');
    if (!logo || !logo.dataset.src) return;
    const img = document.createElement('img');
    img.src = logo.dataset.src;
    img.alt = logo.title;
    logo.replaceChildren(img);
  }

  function setRealistic(on) {
    document.body.classList.toggle('realistic-view', on);
    if (!on) return;
    for (const img of document.querySelectorAll('img.realistic[data-src]')) {
      if (!img.getAttribute('src')) img.src = img.dataset.src;
    }
  }

  // --- settings: fields marked with data-setting are stored under that key ---
  function fieldValue(field) {
    return field.type === 'checkbox' ? field.checked : field.textContent.trim();
  }

  function setFieldValue(field, value) {
    if (field.type === 'checkbox') {
      field.checked = value === true;
      if (field.id === 'realistic') setRealistic(field.checked);
    } else if (typeof value === 'string') {
      field.textContent = value;
    }
  }

  function settingFields() {
    return Array.from(document.querySelectorAll('[data-setting]'));
  }

  async function saveSetting(field) {
    try {
      await request('POST', '/settings/' + encodeURIComponent(field.dataset.setting), { value: fieldValue(field) });
    } catch (error) {
      showStatus(error.message);
    }
  }

  async function loadSettings() {
    const settings = await (await request('GET', '/settings')).json();
    for (const field of settingFields()) {
      if (Object.prototype.hasOwnProperty.call(settings, field.dataset.setting)) {
        setFieldValue(field, settings[field.dataset.setting]);
      }
    }
  }

  async function saveDefaults() {
    const values = {};
    for (const field of settingFields()) {
      // Per-design texts are no defaults for other designs.
      if (field.dataset.setting.startsWith('note-')) continue;
      values[field.dataset.setting] = fieldValue(field);
    }
    await request('POST', '/defaults', { value: values });
    showStatus('\u2713');
  }

  // --- threads ---
  async function showThreads() {
    const threads = await (await request('GET', '/threads')).json();
    const blocks = document.querySelectorAll('section.color-block');
    threads.forEach(function (thread, i) {
      const block = blocks[i];
      if (!block) return;
      const name = block.querySelector('.thread-name');
      const manufacturer = block.querySelector('.manufacturer');
      const number = block.querySelector('.number');
      if (name) name.textContent = thread.name || '';
      if (manufacturer) manufacturer.textContent = thread.manufacturer || '';
      if (number) number.textContent = thread.number || '';
    });
  }

  async function choosePalette(name) {
    if (!name) return;
    await request('POST', '/palette', { name: name });
    await showThreads();
  }

  // --- printing: the server does not time out while the print dialog is open ---
  async function printSheet() {
    await request('POST', '/printing/start');
    try {
      window.print();
    } finally {
      await request('POST', '/printing/end');
    }
  }

  // --- the server's life follows the page's ---
  function ping() {
    fetch('/ping').catch(function () {
      showStatus('\u26a0');
    });
  }

  function shutdown() {
    fetch('/shutdown', { method: 'POST', keepalive: true }).catch(function () {});
  }

  document.addEventListener('DOMContentLoaded', function () {
    showPlainPreviews();
    showLogo();
    setInterval(ping, PING_INTERVAL_MS);
    window.addEventListener('pagehide', shutdown);

    for (const field of settingFields()) {
      field.addEventListener(field.type === 'checkbox' ? 'change' : 'blur', function () {
        saveSetting(field);
      });
    }
    document.getElementById('realistic').addEventListener('change', function (event) {
      setRealistic(event.target.checked);
    });

    const palette = document.getElementById('palette');
    if (palette.dataset.selected) palette.value = palette.dataset.selected;
    palette.addEventListener('change', function () {
      choosePalette(palette.value).catch(function (error) {
        showStatus(error.message);
      });
    });

    document.getElementById('print-button').addEventListener('click', function () {
      printSheet().catch(function (error) {
        showStatus(error.message);
      });
    });
    document.getElementById('save-defaults').addEventListener('click', function () {
      saveDefaults().catch(function (error) {
        showStatus(error.message);
      });
    });

    loadSettings().catch(function (error) {
      showStatus(error.message);
    });
  });
})();
