// The studio's page in Debian's chromium, headless; each test starts its own
// `fenpix serve` on a copy of the sample folder (fixtures.js).
const {defineConfig} = require('@playwright/test');

module.exports = defineConfig({
    testDir: '.',
    testMatch: '*.test.js',
    timeout: 30000,
    expect: {timeout: 5000},
    fullyParallel: true,
    workers: Number(process.env.BROWSER_TEST_JOBS) || 4,
    retries: 0,
    forbidOnly: true,
    reporter: [['list']],
    outputDir: process.env.BROWSER_TEST_OUTPUT || require('os').tmpdir() + '/fenpix-studio-test-results',
    use: {
        browserName: 'chromium',
        headless: true,
        viewport: {width: 1280, height: 800},
        launchOptions: {executablePath: process.env.CHROMIUM || '/usr/bin/chromium'},
        trace: 'off',
        screenshot: 'off',
    },
});
