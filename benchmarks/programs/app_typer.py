"""The whole-process example on typer (see app_tamsel.py). Multi-valued
options are lists: the notation is repeated before each value."""

from typing import Annotated

import typer

app = typer.Typer(help="Serve or build a site.", add_completion=False)
Flag = bool
Text = str | None
Texts = list[str] | None


@app.callback()
def main(
    ctx: typer.Context,
    verbose: Annotated[Flag, typer.Option("--verbose", "-v", help="say more")] = False,
    quiet: Annotated[Flag, typer.Option("--quiet", "-q", help="say less")] = False,
    color: Annotated[Flag, typer.Option("--color", "-c", help="colour the output")] = False,
    dry_run: Annotated[Flag, typer.Option("--dry-run", "-n", help="change nothing")] = False,
    config: Annotated[Text, typer.Option("--config", "-C", help="configuration file")] = None,
    log_level: Annotated[Text, typer.Option("--log-level", "-l", help="logging level")] = None,
    profile: Annotated[Text, typer.Option("--profile", "-p", help="settings profile")] = None,
    include: Annotated[Texts, typer.Option("--include", "-I", help="folders to include")] = None,
    exclude: Annotated[Texts, typer.Option("--exclude", "-E", help="folders to leave out")] = None,
    define: Annotated[Texts, typer.Option("--define", "-D", help="NAME=VALUE settings")] = None,
):
    ctx.obj = dict(verbose=verbose, quiet=quiet, color=color, dry_run=dry_run, config=config,
                   log_level=log_level, profile=profile, include=include, exclude=exclude,
                   define=define)


@app.command(help="Serve the site.")
def serve(
    ctx: typer.Context,
    host: Annotated[Text, typer.Option("--host", "-H", help="address to bind")] = None,
    port: Annotated[Text, typer.Option("--port", "-P", help="port to bind")] = None,
    workers: Annotated[Text, typer.Option("--workers", "-w", help="worker processes")] = None,
    reload: Annotated[Flag, typer.Option("--reload", "-r", help="reload on change")] = False,
    debug: Annotated[Flag, typer.Option("--debug", "-d", help="debug pages")] = False,
    tls: Annotated[Flag, typer.Option("--tls", "-t", help="serve over TLS")] = False,
    watch: Annotated[Texts, typer.Option("--watch", "-W", help="folders to watch")] = None,
    env: Annotated[Texts, typer.Option("--env", "-e", help="NAME=VALUE environment")] = None,
    origins: Annotated[Texts, typer.Option("--origins", "-o", help="allowed origins")] = None,
):
    print({**ctx.obj, "serve": dict(host=host, port=port, workers=workers, reload=reload,
                                    debug=debug, tls=tls, watch=watch, env=env,
                                    origins=origins)})


@app.command(help="Build the site.")
def build(
    ctx: typer.Context,
    target: Annotated[Text, typer.Option("--target", "-T", help="target name")] = None,
    jobs: Annotated[Text, typer.Option("--jobs", "-j", help="parallel jobs")] = None,
    out: Annotated[Text, typer.Option("--out", "-O", help="output folder")] = None,
    release: Annotated[Flag, typer.Option("--release", "-R", help="optimised build")] = False,
    clean: Annotated[Flag, typer.Option("--clean", "-x", help="start from scratch")] = False,
    strip: Annotated[Flag, typer.Option("--strip", "-s", help="strip symbols")] = False,
    features: Annotated[Texts, typer.Option("--features", "-F", help="features to enable")] = None,
    paths: Annotated[Texts, typer.Option("--paths", "-L", help="library paths")] = None,
    tags: Annotated[Texts, typer.Option("--tags", "-g", help="build tags")] = None,
):
    print({**ctx.obj, "build": dict(target=target, jobs=jobs, out=out, release=release,
                                    clean=clean, strip=strip, features=features, paths=paths,
                                    tags=tags)})


app(prog_name="app")
