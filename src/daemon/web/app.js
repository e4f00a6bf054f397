// The remote page: the lists kept live from the event stream, commands sent
// as JSON-RPC calls. Every text from the server goes in as text, never as markup.
'use strict';

const token = decodeURIComponent(location.hash.replace(/^#/, ''));
const state = { downloads: [], completed: [], tasks: new Map(), stats: null };
let nextId = 1;

const $ = (id) => document.getElementById(id);

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

async function rpc(method, params) {
  const response = await fetch('rpc', {
    method: 'POST',
    headers: { 'Authorization': 'Bearer ' + token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: nextId++, method, params: params || {} }),
    cache: 'no-store',
  });
  let answer = null;
  try { answer = await response.json(); } catch (e) { /* not JSON: said below */ }
  if (answer && answer.error) throw new Error(answer.error.message);
  if (!response.ok || !answer) throw new Error('服务器拒绝了请求（HTTP ' + response.status + '）');
  return answer.result;
}

function say(text) { $('connection').textContent = text; }

async function command(method, params) {
  try {
    await rpc(method, params);
  } catch (e) {
    say('操作失败：' + e.message);
  }
}

// --- The lists ---

function taskItem(id) {
  const item = el('li', 'task');
  item.dataset.id = id;
  const head = el('div', 'task-head');
  head.append(el('span', 'name'), el('span', 'state'));
  item.append(head);
  return item;
}

function button(act, label, title) {
  const b = el('button', '', label);
  b.type = 'button';
  b.dataset.act = act;
  if (title) {
    b.title = title;
    b.setAttribute('aria-label', title);
  }
  return b;
}

function fillDownload(item, t, index, count) {
  item.dataset.state = t.state;
  item.querySelector('.name').textContent = t.name || t.link || t.direct;
  item.querySelector('.state').textContent = t.state_text;
  let bar = item.querySelector('progress');
  if (!bar) {
    bar = el('progress');
    bar.max = 100;
    item.append(bar, el('div', 'meta'), el('div', 'task-actions'));
  }
  if (t.size > 0) bar.value = Math.min(100, (100 * t.done) / t.size);
  else bar.removeAttribute('value');
  bar.setAttribute('aria-label', (t.name || '') + ' 进度');
  const meta = item.querySelector('.meta');
  meta.replaceChildren(...[t.size_text, t.percent_text, t.speed_text, t.remaining_text && '剩余 ' + t.remaining_text]
    .filter(Boolean).map((text) => el('span', '', text)));
  const actions = item.querySelector('.task-actions');
  const wanted = [];
  const active = ['waiting', 'resolving', 'downloading', 'retrying'].includes(t.state);
  wanted.push(active ? button('pause', '暂停') : button('resume', '开始'));
  if (t.state === 'failed') wanted.push(button('retry', '重试'));
  const up = button('up', '↑', '上移');
  up.disabled = index === 0;
  const down = button('down', '↓', '下移');
  down.disabled = index === count - 1;
  wanted.push(up, down, button('remove', '删除'));
  const signature = wanted.map((b) => b.dataset.act + (b.disabled ? '-' : '')).join(' ');
  if (actions.dataset.signature !== signature) {
    actions.dataset.signature = signature;
    actions.replaceChildren(...wanted);
  }
}

function fillCompleted(item, t) {
  item.dataset.state = t.state;
  item.querySelector('.name').textContent = t.name;
  item.querySelector('.state').textContent = t.state_text;
  if (!item.querySelector('.meta')) item.append(el('div', 'meta'), el('div', 'task-actions'));
  item.querySelector('.meta').replaceChildren(
    ...[t.size_text, t.finished_text].filter(Boolean).map((text) => el('span', '', text)),
    el('span', 'path', t.path));
  const actions = item.querySelector('.task-actions');
  if (!actions.firstChild) actions.append(button('remove', '从列表删除'));
}

function render(listId, ids, fill) {
  const list = $(listId);
  const existing = new Map([...list.children].map((li) => [li.dataset.id, li]));
  ids.forEach((id, index) => {
    const key = String(id);
    let item = existing.get(key);
    existing.delete(key);
    if (!item) item = taskItem(key);
    fill(item, state.tasks.get(id), index, ids.length);
    if (list.children[index] !== item) list.insertBefore(item, list.children[index] || null);
  });
  for (const stale of existing.values()) stale.remove();
}

function renderAll() {
  render('downloads', state.downloads, fillDownload);
  render('completed', state.completed, fillCompleted);
  $('downloads-empty').hidden = state.downloads.length > 0;
  $('completed-empty').hidden = state.completed.length > 0;
  $('download-count').textContent = '(' + state.downloads.length + ')';
  $('completed-count').textContent = '(' + state.completed.length + ')';
  const s = state.stats;
  if (s) {
    $('totals').textContent = '下载中 ' + s.active + ' · 等待 ' + s.waiting + ' · 失败 ' + s.failed +
      ' · 速度 ' + s.speed_text + ' · 本轮完成 ' + s.run_done + '/' + s.run_total;
    $('pause-all').disabled = !s.running;
    $('retry-failed').disabled = s.failed === 0;
  }
}

function apply(message) {
  for (const [key, list] of [['downloads', 'downloads'], ['completed', 'completed']]) {
    if (!message[key]) continue;
    for (const id of state[list]) state.tasks.delete(id);
    state[list] = message[key].map((t) => t.id);
    for (const t of message[key]) state.tasks.set(t.id, t);
  }
  for (const t of message.tasks || []) if (state.tasks.has(t.id)) state.tasks.set(t.id, t);
  if (message.stats) state.stats = message.stats;
  renderAll();
}

// --- The event stream, read with the token in its header ---

async function follow() {
  let wait = 1000;
  for (;;) {
    try {
      const response = await fetch('events', { headers: { 'Authorization': 'Bearer ' + token }, cache: 'no-store' });
      if (response.status === 401) {
        say('令牌不正确：请打开程序给出的完整地址。');
        return;
      }
      if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
      say('');
      wait = 1000;
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const data = block.split('\n').filter((line) => line.startsWith('data:')).map((line) => line.slice(5).trimStart());
          if (data.length) apply(JSON.parse(data.join('\n')));
        }
      }
    } catch (e) {
      /* said below, then tried again */
    }
    say('与程序的连接已断开，正在重新连接…');
    await new Promise((resolve) => setTimeout(resolve, wait));
    wait = Math.min(wait * 2, 15000);
  }
}

// --- Commands ---

function listen() {
  $('add-button').addEventListener('click', async () => {
    const text = $('share-text').value;
    if (!text.trim()) return;
    const addButton = $('add-button');
    addButton.disabled = true;
    $('add-result').textContent = '正在解析…';
    $('add-failures').replaceChildren();
    try {
      const result = await rpc('add', { text });
      $('add-result').textContent = '已添加 ' + result.added.length + ' 个任务' +
        (result.failed.length ? '，' + result.failed.length + ' 个链接失败' : '');
      $('add-failures').replaceChildren(...result.failed.map((f) => el('li', '', f.link + '：' + f.reason)));
      if (result.failed.length === 0) $('share-text').value = '';
    } catch (e) {
      $('add-result').textContent = '添加失败：' + e.message;
    }
    addButton.disabled = false;
  });
  $('start-all').addEventListener('click', () => command('resume'));
  $('pause-all').addEventListener('click', () => command('pause'));
  $('retry-failed').addEventListener('click', () => command('retry'));
  for (const listId of ['downloads', 'completed']) {
    $(listId).addEventListener('click', (event) => {
      const b = event.target.closest('button[data-act]');
      if (!b) return;
      const id = Number(b.closest('.task').dataset.id);
      const act = b.dataset.act;
      if (act === 'up' || act === 'down') command('move', { ids: [id], to: act });
      else command(act, { ids: [id] });
    });
  }
}

document.addEventListener('DOMContentLoaded', () => {
  listen();
  if (!token) {
    $('no-token').hidden = false;
    $('totals').textContent = '';
    return;
  }
  follow();
});
