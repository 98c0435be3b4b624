// Set by the build from the project's version.
declare const __APP_VERSION__: string;
