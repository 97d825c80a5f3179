// Starts the calendar server for a test and a headless Chromium to look at it.
// The server binary comes from ORMI_BINARY (the test command sets it); it
// listens on a free loopback port with its own output folder.
"use strict";
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");

function findChromium() {
  if (process.env.ORMI_CHROMIUM) return process.env.ORMI_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {
      // not on PATH; try the next name
    }
  }
  throw new Error("no chromium on PATH; set ORMI_CHROMIUM to the browser's path");
}

function serverBinary() {
  const binary = process.env.ORMI_BINARY;
  if (!binary) throw new Error("ORMI_BINARY must name the ormi_natal_calend executable");
  return binary;
}

// Starts `ormi_natal_calend serve` with extra flags; resolves to
// { url, outputFolder, process, stop() } once it prints its address.
async function startServer(flags = [], options = {}) {
  const outputFolder =
    options.outputFolder ?? fs.mkdtempSync(path.join(os.tmpdir(), "ormi-browser-test-"));
  const args = [
    "--port", "0",
    "--listen-address", "127.0.0.1",
    "--output-folder", outputFolder,
    "--site-address", "calendar.example",
    "--branding-text", "Your personal calendar",
    "--site-link", "https://calendar.example/",
    ...flags,
    "serve",
  ];
  const child = spawn(serverBinary(), args, { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("server did not start: " + stderr)), 60000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/at (http:\/\/[^\s]+\/)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code}: ${stderr}`));
    });
  });
  return {
    url,
    outputFolder,
    process: child,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    },
  };
}

async function launchBrowser() {
  const args = [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

module.exports = { startServer, launchBrowser };
