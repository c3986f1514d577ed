// Page functions the program calls by name. The sound output of our own build of SDL calls two
// of the compiler's page helpers that only its bundled copy of SDL would ask for: asking for them
// here keeps them in the program.
mergeInto(LibraryManager.library, {
  km_keep_sound_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  km_keep_sound_helpers: function () {},
});
