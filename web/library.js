// Parts of emscripten's own JavaScript library that the C libraries call into without saying
// so (SDL's sound resumes its audio context on the first touch; its callbacks use dynCall).
mergeInto(LibraryManager.library, {
  alpaca_web_deps__deps: ['$autoResumeAudioContext', '$dynCall'],
  alpaca_web_deps: function () {},
});
