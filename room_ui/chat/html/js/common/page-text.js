// The one way text from the native side or another member reaches the
// chat pages' markup: every such text goes through escapeHtml (element text
// and attribute values alike, so a double quote never ends an attribute),
// and a picture named by a message is a local file, never an address the
// page would fetch.
(function () {
  'use strict';

  function escapeHtml(text) {
    return String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/'/g, '&#039;')
      .replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // The form chat lines are drawn in: the backslash stands as "&quot;", so
  // a received backslash shows as a double quote.
  function escapeMessage(text) {
    return String(text).replace(/&/g, '&amp;').replace(/\\/g, '&quot;').replace(/'/g, '&#039;')
      .replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // The text escapeMessage was given, back (the native side escapes picture
  // paths the same way).
  function unescapeMessage(text) {
    return String(text).replace(/&quot;/g, '\\').replace(/&#039;/g, "'").replace(/&lt;/g, '<')
      .replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  }

  // The file address of a local picture; empty for a path with a scheme
  // (an address to fetch, or script) or none at all.
  function localFileUrl(path) {
    var text = String(path);
    if (text === '' || /^[a-z][a-z0-9+.-]*:/i.test(text)) { return ''; }
    return 'file://' + encodeURI(text).replace(/[?#]/g, encodeURIComponent);
  }

  window.qzPageText = {
    escapeHtml: escapeHtml,
    escapeMessage: escapeMessage,
    unescapeMessage: unescapeMessage,
    localFileUrl: localFileUrl
  };
})();
