// Scripted methods for a page's OrvaneDesktop in jsdom: each records its call and answers from
// `answers[name]`: a value, a function of the arguments, or a rejection made with `fails(...)`.
// Unlisted methods stay pending until the test settles them through `pending`.

export function fails(reason) {
  return { fails: reason };
}

function deferred() {
  let resolve, reject;
  const promise = new Promise((yes, no) => { resolve = yes; reject = no; });
  return { promise, resolve, reject };
}

export function scriptedMethods(answers, calls, pending) {
  return (name) => (...args) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
    if (!(name in answers)) {
      const later = deferred();
      pending.push({ name, ...later });
      return later.promise;
    }
    let answer = answers[name];
    if (typeof answer === 'function') answer = answer(...args);
    if (answer && typeof answer === 'object' && 'fails' in answer) return Promise.reject(answer.fails);
    return Promise.resolve(answer);
  };
}
