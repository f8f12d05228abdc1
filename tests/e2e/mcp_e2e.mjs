// Starts the built `tidewell` over a temporary home and a small portfolio, then drives it as an
// agent does (`tw mcp` with the official MCP client) and as a person does (`tw` on the command
// line). Exits 0 when every check holds.
//
//   node mcp_e2e.mjs --tidewell <path> --tw <path> --fixture <portfolio folder>
import { spawn, execFile } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, mkdirSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import assert from "node:assert/strict";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const run = promisify(execFile);

function option(name) {
  const index = process.argv.indexOf(`--${name}`);
  if (index < 0 || index + 1 >= process.argv.length) throw new Error(`missing --${name}`);
  return process.argv[index + 1];
}

const tidewellPath = option("tidewell");
const twPath = option("tw");
const fixture = option("fixture");

// A home of its own: nothing of the person running the tests is read or written.
const home = realpathSync(mkdtempSync("/tmp/tw-e2e-"));
const portfolio = join(home, "apps");
const dataRoot = join(home, "data", "Tidewell");
const socketPath = join(dataRoot, "run", "agent.sock");
cpSync(fixture, portfolio, { recursive: true });
mkdirSync(dataRoot, { recursive: true, mode: 0o700 });
writeFileSync(
  join(dataRoot, "config.json"),
  JSON.stringify({ portfolioRoots: [{ path: portfolio, label: "Fixture apps" }], flutter: { org: "com.example" } }),
);

const environment = {
  ...Object.fromEntries(
    Object.entries(process.env).filter(([key]) => key === "PATH" || key.startsWith("ASAN_") || key.startsWith("UBSAN_")),
  ),
  HOME: home,
  XDG_DATA_HOME: join(home, "data"),
  XDG_CONFIG_HOME: join(home, "config"),
  LANG: "C.UTF-8",
};

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function parsed(result) {
  assert.ok(!result.isError, `tool failed: ${JSON.stringify(result)}`);
  const text = result.content?.find((block) => block.type === "text")?.text;
  assert.ok(text, `no text content: ${JSON.stringify(result)}`);
  return JSON.parse(text);
}

let app;
let appExit;
let client;
try {
  app = spawn(tidewellPath, [], { env: environment, stdio: ["ignore", "inherit", "inherit"] });
  appExit = new Promise((resolve) => app.on("exit", (code, signal) => resolve({ code, signal })));

  // The socket appears once the boot has started the gateway; the bound only stops a broken run.
  for (let i = 0; i < 600 && !existsSync(socketPath); i++) await sleep(100);
  assert.ok(existsSync(socketPath), `no agent socket at ${socketPath}`);

  // ---- The agent's way: MCP over `tw mcp` ----
  const transport = new StdioClientTransport({ command: twPath, args: ["mcp"], env: environment, stderr: "inherit" });
  client = new Client({ name: "tidewell-e2e", version: "1.0.0" });
  await client.connect(transport);
  assert.equal(client.getServerVersion()?.name, "Tidewell");

  const tools = [];
  let pages = 0;
  let cursor;
  do {
    const page = await client.listTools(cursor ? { cursor } : {});
    tools.push(...page.tools);
    cursor = page.nextCursor;
    pages += 1;
  } while (cursor);
  const names = tools.map((tool) => tool.name);
  assert.ok(pages > 1, `the tool list came in ${pages} page(s)`);
  assert.equal(new Set(names).size, names.length, "a tool was listed twice");
  for (const wanted of ["portfolio_list", "system_get", "config_get", "job_list", "events_wait"]) {
    assert.ok(names.includes(wanted), `${wanted} is not listed`);
  }

  const list = parsed(await client.callTool({ name: "portfolio_list", arguments: {} }));
  assert.equal(list.total, 2);
  assert.deepEqual(list.apps.map((entry) => entry.id).sort(), ["harbor_tides", "lighthouse_log"]);
  const harbor = list.apps.find((entry) => entry.id === "harbor_tides");
  assert.equal(harbor.androidApplicationId, "com.example.harbortides");
  assert.equal(harbor.iosBundleId, "com.example.harbortides");
  assert.equal(harbor.storeTargets, "both");
  assert.equal(list.releaseCounts.android.apps, 2);
  assert.equal(list.releaseCounts.ios.apps, 1);

  const paged = parsed(await client.callTool({ name: "portfolio_list", arguments: { limit: 1, query: "LIGHTHOUSE" } }));
  assert.deepEqual(paged.apps.map((entry) => entry.id), ["lighthouse_log"]);
  assert.equal(paged.nextCursor, undefined);

  const system = parsed(await client.callTool({ name: "system_get", arguments: {} }));
  assert.equal(system.phase, "ready");
  assert.equal(system.socket.listening, true);
  assert.equal(system.socket.path, socketPath);
  assert.match(system.version.catalogHash, /^[0-9a-f]{64}$/);
  assert.equal(system.quota.ascLimitPerHour, 3600);

  const config = parsed(await client.callTool({ name: "config_get", arguments: {} }));
  assert.equal(config.roots.length, 1);
  assert.equal(config.roots[0].path, portfolio);
  assert.equal(config.roots[0].label, "Fixture apps");
  assert.equal(config.settings.flutter.org, "com.example");
  assert.deepEqual(Object.values(config.paths), [false, false, false, false, false]);
  assert.equal(config.agent.enabled, true);

  const jobs = parsed(await client.callTool({ name: "job_list", arguments: {} }));
  assert.ok(Array.isArray(jobs.jobs));

  // The preflight named by an alias runs for the resolved app, through the real socket.
  const preflight = parsed(
    await client.callTool({ name: "deploy_preflight", arguments: { appId: "com.example.harbortides", platform: "ios" } }),
  );
  assert.equal(preflight.appId, "harbor_tides");
  assert.equal(preflight.ok, false);
  assert.ok(preflight.checks.length > 0, "the iOS preflight reported no check");
  assert.notEqual(preflight.checks[0].name, "preflight runner");

  const denied = await client.callTool({ name: "app_open", arguments: { appId: "harbor_tides", target: "Finder" } });
  assert.ok(denied.isError, "an unknown target was accepted");

  await client.close();
  client = undefined;

  // ---- The person's way: the command line against the same running application ----
  const cli = async (...words) => JSON.parse((await run(twPath, words, { env: environment })).stdout);
  const cliList = await cli("portfolio", "list");
  assert.equal(cliList.total, 2);
  const cliSystem = await cli("system", "get");
  assert.equal(cliSystem.phase, "ready");
  assert.equal(cliSystem.version.catalogHash, system.version.catalogHash);

  app.kill("SIGTERM");
  const exit = await appExit;
  app = undefined;
  assert.equal(exit.code, 0, `tidewell ended with ${JSON.stringify(exit)}`);
  assert.ok(!existsSync(join(dataRoot, "tw.lock")), "the instance lock was left behind");
  console.log(`e2e: ${tools.length} tools in ${pages} pages; portfolio, status and configuration read`);
} finally {
  if (client) await client.close().catch(() => {});
  if (app) {
    app.kill("SIGKILL");
    await appExit;
  }
  rmSync(home, { recursive: true, force: true });
}
