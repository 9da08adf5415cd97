'use strict';

// HTML for the web site's pages. Plain, small and readable by a scripted
// browser: forms are ordinary POST forms with labelled fields.

const { escapeHtml } = require('./http-util');

function layout(title, body) {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)} · Mosswick</title>
<style>
  body { background: #161616; color: #fff; font-family: sans-serif; max-width: 40em; margin: 3em auto; padding: 0 1em; }
  a { color: #a2eee7; }
  label { display: block; margin: .8em 0 .2em; }
  input { width: 100%; padding: .5em; box-sizing: border-box; }
  button { margin-top: 1em; padding: .6em 1.4em; background: #a2eee7; border: 0; font-weight: bold; }
  .error { color: #ff8a80; }
  code { background: #2d2d2d; padding: 0 .3em; }
</style>
</head>
<body>
<h1>${escapeHtml(title)}</h1>
${body}
</body>
</html>
`;
}

function signInPage({ codeChallenge, state, method, error, email = '', demoUsers }) {
  const hidden = [
    ['code_challenge', codeChallenge],
    ['state', state],
    ['code_challenge_method', method],
  ]
    .filter(([, v]) => v != null)
    .map(([k, v]) => `<input type="hidden" name="${k}" value="${escapeHtml(v)}">`)
    .join('\n');
  const users = demoUsers
    .map((u) => `<li><code>${escapeHtml(u.email)}</code> / <code>${escapeHtml(u.password)}</code> (${escapeHtml(u.name)})</li>`)
    .join('\n');
  return layout(
    'Sign in',
    `${error ? `<p class="error" role="alert">${escapeHtml(error)}</p>` : ''}
<form method="post" action="/oauth2/authorize" id="sign-in">
${hidden}
<label for="email">E-mail</label>
<input id="email" name="email" type="email" autocomplete="username" value="${escapeHtml(email)}" required>
<label for="password">Password</label>
<input id="password" name="password" type="password" autocomplete="current-password" required>
<button type="submit">Sign in</button>
</form>
<p>No account? <a href="/get-started?from=app">Create one</a></p>
<h2>Demo users</h2>
<ul>
${users}
</ul>`,
  );
}

function returnPage(title, message, link) {
  return layout(
    title,
    `<p>${escapeHtml(message)}</p>
<p><a id="return-link" href="${escapeHtml(link)}">Return to Mosswick</a></p>`,
  );
}

function registerPage({ from, error, name = '', email = '' }) {
  return layout(
    'Create your account',
    `${error ? `<p class="error" role="alert">${escapeHtml(error)}</p>` : ''}
<form method="post" action="/get-started" id="register">
${from ? `<input type="hidden" name="from" value="${escapeHtml(from)}">` : ''}
<label for="name">Name</label>
<input id="name" name="name" value="${escapeHtml(name)}" required>
<label for="email">E-mail</label>
<input id="email" name="email" type="email" value="${escapeHtml(email)}" required>
<label for="password">Password (at least 8 characters)</label>
<input id="password" name="password" type="password" required>
<button type="submit">Create account</button>
</form>`,
  );
}

function errorPage(title, message) {
  return layout(title, `<p class="error" role="alert">${escapeHtml(message)}</p>`);
}

function plainPage(title, paragraphs) {
  return layout(title, paragraphs.map((p) => `<p>${escapeHtml(p)}</p>`).join('\n'));
}

module.exports = { layout, signInPage, returnPage, registerPage, errorPage, plainPage };
